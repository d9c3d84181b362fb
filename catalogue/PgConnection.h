// Owners for libpq's handles, and the small helpers every server statement
// goes through: text parameters, array literals and the server's error fields.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <vector>

struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
// A result owned until it goes out of scope, on every path.
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

struct PgConnDeleter {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
// A connection closed when its owner goes.
using PgConn = std::unique_ptr<PGconn, PgConnDeleter>;

// Runs sql with text parameters ($1, $2, ...); the result, never null.
PgResult runStatement(PGconn* conn, const char* sql, const std::vector<std::string>& parameters = {});

// True when the result is the success kind wanted (rows or command done).
bool succeeded(const PgResult& result);

// The five-character SQLSTATE of a failed result ("" when none).
std::string sqlState(const PgResult& result);

// The server's or the library's text for a failed result, on one line.
std::string errorText(PGconn* conn, const PgResult& result);

// A libpq text (which may hold several lines and end in a line break) on one line.
std::string oneLine(std::string text);

// A PostgreSQL array literal ({"a","b"}) of the items, each quoted, so any
// text (commas, quotes, backslashes, braces) passes as one element.
std::string arrayLiteral(const std::vector<std::string>& items);

// A decimal text into the number it spells (0 for anything else).
long long parseKey(const char* text);

// The connection text with every password it carries (a password= value, a
// URI's user:password@, the separate password given) replaced by asterisks,
// and the same for any text (an error message) that may echo it.
std::string scrubSecrets(const std::string& text, const std::string& conninfo, const std::string& password);

// The connection text with every password it carries taken out (a password=
// key and its value, a URI's :password before the @, a URI's password=
// parameter), the rest as written: what may be remembered and offered again.
std::string withoutPassword(const std::string& conninfo);
