// Construction, the connection and the schema of a new catalogue.
#include "catalogue/DatabaseCalls.h"

#include <sqlite3.h>

#include <iostream>

#include "catalogue/Statement.h"

DatabaseCalls::DatabaseCalls() = default;

DatabaseCalls::~DatabaseCalls() {
    closeConnection();
}

void DatabaseCalls::closeConnection() {
    if (db != nullptr) {
        // close_v2: a statement still alive (Add Tags holds one) must not keep
        // the file open for good; the handle goes when that statement is finalized.
        sqlite3_close_v2(db);
        db = nullptr;
    }
}

int DatabaseCalls::openConnection(const char* path) {
    closeConnection();
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        reportDatabaseError(db, "Error opening SQLite3 database: ");
        closeConnection();
        return 1;
    }
    return 0;
}

namespace {

struct TableSetup {
    const char* checkQuery;
    const char* checkErrorPrefix;
    const char* existsLine;
    const char* missingLine;
    const char* createStatement;
    const char* createErrorPrefix;
};

// The CREATE texts are what other copies of the program expect in sqlite_master.
constexpr TableSetup kTables[] = {
    {"SELECT name FROM sqlite_master WHERE type='table' AND name='Files';", "Files SQL error: ", "Files Table exists.",
     "Files Table does not exist.",
     "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR);", "Files SQL error: "},
    {"SELECT name FROM sqlite_master WHERE type='table' AND name='Tags';", "Tag SQL error: ", "Tag Table exists.",
     "Tag Table does not exist, creating.", "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR)",
     "SQL error: "},
    {"SELECT name FROM sqlite_master WHERE type='table' AND name='FileTagIntersection';",
     "FileTagIntersection SQL error: ", "FileTagIntersection Table exists.",
     "FileTagIntersection Table does not exist.",
     "CREATE TABLE FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, TagUID), FOREIGN "
     "KEY(FileUID) REFERENCES Files(FileUID), FOREIGN KEY(TagUID) REFERENCES Tags(TagUID));",
     "SQL error: "},
};

int tableExistsCallback(void* flag, int, char**, char**) {
    *static_cast<bool*>(flag) = true;
    return 0;
}

}  // namespace

int DatabaseCalls::openDatabase(const char* path) {
    if (openConnection(path) != 0) return 1;
    std::cout << "Opened SQLite3 database successfully." << std::endl;
    for (const TableSetup& table : kTables) {
        bool exists = false;
        char* message = nullptr;
        if (sqlite3_exec(db, table.checkQuery, tableExistsCallback, &exists, &message) != SQLITE_OK) {
            std::cerr << table.checkErrorPrefix << (message ? message : "") << std::endl;
            sqlite3_free(message);
            continue;
        }
        if (exists) {
            std::cout << table.existsLine << std::endl;
            continue;
        }
        std::cout << table.missingLine << std::endl;
        if (sqlite3_exec(db, table.createStatement, nullptr, nullptr, &message) != SQLITE_OK) {
            std::cerr << table.createErrorPrefix << (message ? message : "") << std::endl;
            sqlite3_free(message);
            closeConnection();
            return 1;
        }
    }
    return 0;
}
