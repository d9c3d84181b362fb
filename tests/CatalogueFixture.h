// A fresh catalogue in a temporary working directory, with helpers to read
// back what the store wrote.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "catalogue/DatabaseCalls.h"

using Rows = std::vector<std::vector<std::string>>;

struct Console {
    std::string out, err;
};

// The walk's form on Windows: long-path prefix and backslash.
inline platform::PathForm windowsForm() {
    return platform::PathForm{u"\\\\?\\", u'\\'};
}

// Every row of a query, each column as text ("NULL" for NULL).
inline Rows queryRows(sqlite3* db, const std::string& sql) {
    Rows rows;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int c = 0; c < sqlite3_column_count(statement); ++c) {
            const auto* text = sqlite3_column_text(statement, c);
            row.push_back(text == nullptr ? "NULL" : reinterpret_cast<const char*>(text));
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
}

inline void execSql(sqlite3* db, const std::string& sql) {
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
}

class CatalogueTest : public testing::Test {
protected:
    CatalogueTest() : diagnosticFiles(dir.path()) {
        ConsoleCapture quiet;
        EXPECT_EQ(calls.openDatabase(dir.str("catalogue.db").c_str()), 0);
    }

    // registerFoundFiles + processPendingFiles, as an import makes them.
    Console import(const std::vector<std::u16string>& paths) {
        ConsoleCapture console;
        calls.registerFoundFiles(paths);
        calls.processPendingFiles();
        console.stop();
        return {console.out, console.err};
    }

    Rows files() { return queryRows(calls.db, "SELECT FileUID, FileName, FileLocation FROM Files ORDER BY rowid"); }
    Rows tags() { return queryRows(calls.db, "SELECT TagUID, TagName FROM Tags ORDER BY rowid"); }
    Rows links() { return queryRows(calls.db, "SELECT FileUID, TagUID FROM FileTagIntersection ORDER BY rowid"); }
    std::vector<std::string> tagNames() {
        std::vector<std::string> names;
        for (const auto& row : tags()) names.push_back(row[1]);
        return names;
    }
    std::string fileText(const char* name) { return readFile(dir.path() / name); }

    // Lowers the connection's parameter limit so that chunking shows with a few rows.
    void limitParameters(int limit) { sqlite3_limit(calls.db, SQLITE_LIMIT_VARIABLE_NUMBER, limit); }

    TempDir dir;
    DiagnosticsIn diagnosticFiles;
    DatabaseCalls calls;
};
