// The SQLite file itself: its schema text, its creation, and what an open of
// a file that is no catalogue (or cannot be opened) leaves. SQLite only.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "CatalogueFixture.h"

namespace {

// These texts are compared with sqlite_master character by character, so a change of spacing or
// case counts as a change of schema.
const char* kFilesSql = "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR);";
const char* kTagsSql = "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR)";
const char* kLinksSql =
    "CREATE TABLE FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, TagUID), FOREIGN "
    "KEY(FileUID) REFERENCES Files(FileUID), FOREIGN KEY(TagUID) REFERENCES Tags(TagUID));";

// Every table as (name, sql), read through a separate connection.
Rows tablesIn(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Ordering by rowid lists the tables as they were created in these new files, which lets a
    // test address them by position. The type filter leaves out views and the index behind the
    // two-column primary key.
    const Rows tables = queryRows(db, "SELECT name, sql FROM sqlite_master WHERE type='table' ORDER BY rowid");
    sqlite3_close(db);
    return tables;
}

// Prepares a file before the code under test sees it. sqlite3_open creates the file if it is
// missing, and closing before the return leaves no lock behind.
void runSql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    execSql(db, sql);
    sqlite3_close(db);
}

// What openDatabase writes on the standard output for the file.
std::string openDatabaseOutput(DatabaseCalls& calls, const std::string& path) {
    ConsoleCapture console;
    EXPECT_EQ(calls.openDatabase(path.c_str()), 0);
    console.stop();
    EXPECT_EQ(console.err, "");
    return console.out;
}

}  // namespace

TEST(DatabaseConnection, NewFileGetsTheThreeTables) {
    TempDir dir;
    const std::string path = dir.str("new.db");
    DatabaseCalls calls;
    EXPECT_EQ(openDatabaseOutput(calls, path),
              "Opened SQLite3 database successfully.\n"
              "Files Table does not exist.\n"
              "Tag Table does not exist, creating.\n"
              "FileTagIntersection Table does not exist.\n");
    EXPECT_TRUE(calls.store().isOpen());
    // sqlite_master keeps the CREATE text as it was given, without the closing ';'.
    const auto stripped = [](std::string sql) {
        if (!sql.empty() && sql.back() == ';') sql.pop_back();
        return sql;
    };
    // The three as they stand, then the fingerprints' table a writer's open adds.
    const Rows tables = tablesIn(path);
    ASSERT_EQ(tables.size(), 4u);
    // The first three tables must match in order, name and text. The fourth is checked by name
    // alone, so its columns can change without touching this test.
    EXPECT_EQ(Rows(tables.begin(), tables.begin() + 3),
              (Rows{{"Files", stripped(kFilesSql)}, {"Tags", kTagsSql}, {"FileTagIntersection", stripped(kLinksSql)}}));
    EXPECT_EQ(tables[3][0], "FileFingerprints");
}

TEST(DatabaseConnection, ExistingTablesAreReportedNotCreated) {
    TempDir dir;
    const std::string path = dir.str("old.db");
    // With Files alone in place, the first open has to report one table as existing and create the
    // other two. The second open then finds all three and must add nothing.
    runSql(path, kFilesSql);
    DatabaseCalls first;
    EXPECT_EQ(openDatabaseOutput(first, path),
              "Opened SQLite3 database successfully.\n"
              "Files Table exists.\n"
              "Tag Table does not exist, creating.\n"
              "FileTagIntersection Table does not exist.\n");
    first.closeConnection();
    DatabaseCalls second;
    EXPECT_EQ(openDatabaseOutput(second, path),
              "Opened SQLite3 database successfully.\n"
              "Files Table exists.\n"
              "Tag Table exists.\n"
              "FileTagIntersection Table exists.\n");
    EXPECT_EQ(tablesIn(path).size(), 4u);  // the three and the fingerprints'
}

TEST(DatabaseConnection, AFileThatCannotBeOpenedLeavesNoConnectionAndNoFile) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string path;
        // A pointer to the member function lets one loop try both ways of opening: openDatabase,
        // which may create a file, and openConnection, which may not.
        int (DatabaseCalls::*open)(const char*);
    };
    const Case cases[] = {
        {"new catalogue in a missing folder", "/nonexistent-folder/x.db", &DatabaseCalls::openDatabase},
        // An existing catalogue that vanished after it was chosen is not created anew.
        {"existing catalogue gone", dir.str("gone.db"), &DatabaseCalls::openConnection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DatabaseCalls calls;
        ConsoleCapture console;
        // The parentheses around calls.*c.open are required, because a call binds more tightly
        // than the .* operator.
        EXPECT_EQ((calls.*c.open)(c.path.c_str()), 1);
        console.stop();
        EXPECT_EQ(console.out, "");
        EXPECT_EQ(console.err, "Error opening SQLite3 database: unable to open database file\n");
        EXPECT_FALSE(calls.store().isOpen());
        // SQLite's default open would create gone.db, so a file found here would mean that the
        // existing catalogue had been replaced by an empty one.
        EXPECT_FALSE(std::filesystem::exists(c.path));
    }
}

TEST(DatabaseConnection, CreateFailureClosesTheConnection) {
    TempDir dir;
    const std::string path = dir.str("blocked.db");
    // A view of the same name makes CREATE TABLE Tags fail.
    runSql(path, "CREATE VIEW Tags AS SELECT 1;");
    // Tables and views share one set of names in SQLite. The file itself opens well and the
    // failure comes only while the tables are being made, when a connection already exists and has
    // to be closed again.
    DatabaseCalls calls;
    ConsoleCapture console;
    EXPECT_EQ(calls.openDatabase(path.c_str()), 1);
    console.stop();
    EXPECT_EQ(console.err, "SQL error: view Tags already exists\n");
    EXPECT_FALSE(calls.store().isOpen());
}

TEST(DatabaseConnection, OpeningAgainClosesTheEarlierConnection) {
    TempDir dir;
    const std::string first = dir.str("a.db");
    DatabaseCalls calls;
    ConsoleCapture console;
    ASSERT_EQ(calls.openDatabase(first.c_str()), 0);
    // An open write transaction holds the first file's lock while its connection lives.
    ASSERT_EQ(sqlite3_exec(sqliteOf(calls), "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    {
        // openConnection does not create a catalogue, so b.db is made first through a separate
        // object that is gone before the switch.
        DatabaseCalls other;
        ASSERT_EQ(other.openDatabase(dir.str("b.db").c_str()), 0);
    }
    ASSERT_EQ(calls.openConnection(dir.str("b.db").c_str()), 0);
    EXPECT_TRUE(calls.store().isOpen());
    sqlite3* other = nullptr;
    sqlite3_open(first.c_str(), &other);
    // This insert needs the write lock on a.db. If the earlier connection were still open, its
    // exclusive transaction would make the insert fail with SQLITE_BUSY; closing that connection
    // rolls the transaction back and frees the lock.
    EXPECT_EQ(sqlite3_exec(other, "INSERT INTO Tags (TagName) VALUES ('x')", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(other);
    sqlite3_close(other);
}

TEST(DatabaseConnection, AFailedOpenKeepsTheConnectionInUse) {
    TempDir dir;
    DatabaseCalls calls;
    ConsoleCapture console;
    ASSERT_EQ(calls.openDatabase(dir.str("in-use.db").c_str()), 0);
    // The handle is kept for comparison after the failed opens, since reading the same data back
    // would not show whether the connection had been closed and opened again.
    sqlite3* const inUse = sqliteOf(calls);
    runSql(dir.str("blocked.db"), "CREATE VIEW Tags AS SELECT 1;");
    runSql(dir.str("foreign.db"), "CREATE TABLE Other (x);");
    // The file has content but no SQLite header. An empty file would not do, because SQLite
    // accepts one as a new database.
    writeFile(dir.path() / "noise.db", std::string(2048, '\x7f'));

    // Each attempt fails at a different stage: the file cannot be opened, it is a database without
    // Files, it is no database at all, and its tables cannot be created. The error lines below
    // follow this order.
    EXPECT_EQ(calls.openConnection(dir.str("missing-folder/x.db").c_str()), 1);
    EXPECT_EQ(calls.openConnection(dir.str("foreign.db").c_str()), 1);
    EXPECT_EQ(calls.openConnection(dir.str("noise.db").c_str()), 1);
    EXPECT_EQ(calls.openDatabase(dir.str("blocked.db").c_str()), 1);
    console.stop();
    EXPECT_EQ(console.err,
              "Error opening SQLite3 database: unable to open database file\n"
              "Not a catalogue database: no table Files\n"
              "Not a catalogue database: file is not a database\n"
              "SQL error: view Tags already exists\n");
    EXPECT_EQ(sqliteOf(calls), inUse);
    // Four opens have failed by now, and the text speaks of the last one only, blocked.db.
    EXPECT_EQ(calls.lastOpenFailure(), "The file " + dir.str("blocked.db") +
                                           " could not be made a catalogue (view Tags already exists). The catalogue "
                                           "in use stays open.");
    // An equal pointer does not prove that the connection still works, so a tag is written through
    // it and read back with getAllTags.
    execSql(sqliteOf(calls), "INSERT INTO Tags (TagName) VALUES ('still here')");
    EXPECT_EQ(calls.getAllTags(), std::vector<std::u16string>{u"still here"});
    // The rejected file must keep its 2048 bytes unchanged: trying to open a file that is no
    // catalogue may not write to it.
    EXPECT_EQ(readFile(dir.path() / "noise.db"), std::string(2048, '\x7f'));
}
