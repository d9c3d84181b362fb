// A prepared statement that is finalized on every path, and the one helper
// through which catalogue failures are reported.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

// Writes prefix + the connection's error text + line end to the error stream.
void reportDatabaseError(sqlite3* db, const char* prefix);

class Statement {
public:
    Statement() = default;
    ~Statement() { finalize(); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // sqlite3_prepare_v2 with length -1; true on success.
    bool prepare(sqlite3* db, const std::string& sql);
    void finalize();

    sqlite3_stmt* get() const { return handle; }
    int step() { return sqlite3_step(handle); }
    void reset() { sqlite3_reset(handle); }

    // Text of a column; NULL reads as empty text.
    std::string text(int column) const;
    // The same bytes without a copy, valid until the next step or reset.
    std::string_view bytes(int column) const;

private:
    sqlite3_stmt* handle = nullptr;
};

#include <cstddef>
#include <vector>

// Most '?' parameters one statement may hold on this connection (the engine's
// limit, 32766 by default). Lists longer than this are sent in chunks.
std::size_t parameterLimit(sqlite3* db);

// The connection's PRAGMA data_version: it changes whenever another
// connection commits to the file. -1 when it cannot be read.
long long dataVersion(sqlite3* db);

// "?" repeated count times with separator between two of them.
std::string placeholders(std::size_t count, const char* separator);

// item repeated count times with separator between two of them ("(?, ?)" rows).
std::string repeated(std::size_t count, const char* item, const char* separator);

// Calls work(first, count) for consecutive slices of at most `limit` items
// covering [0, total); once with (0, 0) when total is 0, so a statement with an
// empty list still runs. Stops early and returns false when work does.
template <typename Work>
bool forEachChunk(std::size_t total, std::size_t limit, Work work) {
    if (total == 0) return work(std::size_t{0}, std::size_t{0});
    for (std::size_t first = 0; first < total; first += limit) {
        const std::size_t count = total - first < limit ? total - first : limit;
        if (!work(first, count)) return false;
    }
    return true;
}

// Runs sql and hands every row to onRow(statement); false, reported as
// failurePrefix + the engine's text, when it cannot be read whole (a scan cut
// short by a lock held too long or an I/O error must not pass for the table).
template <typename OnRow>
bool readEveryRow(sqlite3* db, const char* sql, const char* failurePrefix, OnRow onRow) {
    Statement statement;
    if (!statement.prepare(db, sql)) {
        reportDatabaseError(db, failurePrefix);
        return false;
    }
    int code = SQLITE_ROW;
    while ((code = statement.step()) == SQLITE_ROW) onRow(statement);
    if (code != SQLITE_DONE) {
        reportDatabaseError(db, failurePrefix);
        return false;
    }
    return true;
}
