// A fresh catalogue in a temporary working directory, with helpers to read
// back what the store wrote. The catalogue suites run once per store: each
// store has an adapter that opens a fresh catalogue and reads the three tables
// back, so one set of tests covers every store (CatalogueTest, parameterized).
// Tests of what only the SQLite file has (its engine's limits, locks, file
// shape, triggers) use SqliteCatalogueTest.
#pragma once

#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PgTestServer.h"
#include "TestSupport.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/PgStore.h"
#include "catalogue/sqlite/SqliteStore.h"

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

// The connection of the file store in use by calls (null when another store is).
inline sqlite3* sqliteOf(DatabaseCalls& calls) {
    auto* store = dynamic_cast<SqliteStore*>(&calls.store());
    return store == nullptr ? nullptr : store->handle();
}

// What the catalogue suites need of a store beyond DatabaseCalls itself.
class StoreAdapter {
public:
    virtual ~StoreAdapter() = default;
    // Names the store in test names ("Sqlite").
    virtual std::string name() const = 0;
    // Whether the store can be had in this run (a server may not be running).
    virtual bool available() const { return true; }
    // Opens a fresh, empty catalogue called `name` for calls (its files, if
    // the store has any, in folder); 0 on success, as openDatabase.
    virtual int openFresh(DatabaseCalls& calls, const TempDir& folder, const std::string& name) const = 0;
    // Runs statements written in the SQL both stores take (INSERT INTO ...
    // VALUES, ALTER TABLE ... RENAME TO) on calls' connection.
    virtual void exec(DatabaseCalls& calls, const std::string& sql) const = 0;
    // Every row of a query in that SQL, each column as text ("NULL" for NULL).
    virtual Rows query(DatabaseCalls& calls, const std::string& sql) const = 0;
    // The rows of the three tables, every column as text: Files (FileUID,
    // FileName, FileLocation) and Tags (TagUID, TagName) in key order, links
    // (FileUID, TagUID) in the order they were stored.
    Rows files(DatabaseCalls& calls) const {
        return query(calls, "SELECT FileUID, FileName, FileLocation FROM Files ORDER BY " + rowOrder("FileUID"));
    }
    Rows tags(DatabaseCalls& calls) const {
        return query(calls, "SELECT TagUID, TagName FROM Tags ORDER BY " + rowOrder("TagUID"));
    }
    Rows links(DatabaseCalls& calls) const {
        return query(calls, "SELECT FileUID, TagUID FROM FileTagIntersection ORDER BY " + rowOrder(""));
    }
    // What orders a table's rows as they were stored: by its key column
    // (key), or for the link table (key empty) by the store's own row order.
    virtual std::string rowOrder(const std::string& key) const = 0;
    // True when the connection is outside any transaction: a failed write
    // must leave none open.
    virtual bool idle(DatabaseCalls& calls) const = 0;
    // True when the store logs its statements into the working folder
    // ("intersect.sql", "insertFilesDebugLog.txt",
    // "insertFileTagIntersectionsDebugLog.txt"): the file store's own logs.
    virtual bool logsStatements() const { return true; }
    // True when the store keeps each location once even within one batch
    // (the server's UNIQUE constraint); the file stores a repeated path twice.
    virtual bool keepsLocationsUnique() const { return false; }
};

// Test names and failure lines name the store, not its address.
inline void PrintTo(const StoreAdapter* adapter, std::ostream* os) {
    *os << adapter->name();
}

class SqliteAdapter : public StoreAdapter {
public:
    std::string name() const override { return "Sqlite"; }
    int openFresh(DatabaseCalls& calls, const TempDir& folder, const std::string& name) const override {
        ConsoleCapture quiet;
        return calls.openDatabase(folder.str(name + ".db").c_str());
    }
    void exec(DatabaseCalls& calls, const std::string& sql) const override { execSql(sqliteOf(calls), sql); }
    Rows query(DatabaseCalls& calls, const std::string& sql) const override { return queryRows(sqliteOf(calls), sql); }
    std::string rowOrder(const std::string&) const override { return "rowid"; }
    bool idle(DatabaseCalls& calls) const override { return sqlite3_get_autocommit(sqliteOf(calls)) != 0; }
};

// The catalogue on the PostgreSQL test server: each fresh catalogue is a new
// database there (dropped when the next one for the same calls is made, or at
// the end), read back and changed through a superuser connection of its own.
class PostgresAdapter : public StoreAdapter {
public:
    std::string name() const override { return "Postgres"; }
    bool available() const override { return pgTestServer() != nullptr; }
    int openFresh(DatabaseCalls& calls, const TempDir&, const std::string&) const override {
        auto database = std::make_unique<PgTestDatabase>();
        auto store = std::make_unique<PgStore>();
        ConsoleCapture quiet;
        const int result = store->openOrCreate(database->conninfo());
        calls.useStore(std::move(store));
        databases[&calls] = std::move(database);
        return result;
    }
    void exec(DatabaseCalls& calls, const std::string& sql) const override { databases.at(&calls)->exec(sql); }
    Rows query(DatabaseCalls& calls, const std::string& sql) const override { return databases.at(&calls)->rows(sql); }
    // Keys are given in insertion order; links, never updated, lie in the
    // table in the order they were inserted.
    std::string rowOrder(const std::string& key) const override { return key.empty() ? "ctid" : key; }
    bool idle(DatabaseCalls& calls) const override {
        auto* store = dynamic_cast<PgStore*>(&calls.store());
        return store != nullptr && store->idle();
    }
    bool logsStatements() const override { return false; }
    bool keepsLocationsUnique() const override { return true; }

private:
    mutable std::map<const DatabaseCalls*, std::unique_ptr<PgTestDatabase>> databases;
};

// Every store the catalogue suites run against. Both are always listed: ctest
// learns the tests' names when they are built, with no server in sight, so a
// list made from the environment would never run the server's cases; they skip
// when the test command started no server.
inline std::vector<const StoreAdapter*> storeAdapters() {
    static const SqliteAdapter sqlite;
    static const PostgresAdapter postgres;
    return {&sqlite, &postgres};
}

inline std::string storeName(const testing::TestParamInfo<const StoreAdapter*>& info) {
    return info.param->name();
}

// A fresh catalogue of one store, and what the tests do with it.
class CatalogueFixture {
protected:
    explicit CatalogueFixture(const StoreAdapter& store) : diagnosticFiles(dir.path()), adapter(store) {
        if (adapter.available()) EXPECT_EQ(adapter.openFresh(calls, dir, "catalogue"), 0);
    }

    // registerFoundFiles + processPendingFiles, as an import makes them.
    Console import(const std::vector<std::u16string>& paths) {
        ConsoleCapture console;
        calls.importFiles(paths);
        console.stop();
        return {console.out, console.err};
    }

    Rows files() { return adapter.files(calls); }
    Rows tags() { return adapter.tags(calls); }
    Rows links() { return adapter.links(calls); }
    Rows query(const std::string& sql) { return adapter.query(calls, sql); }
    void exec(const std::string& sql) { adapter.exec(calls, sql); }
    std::vector<std::string> tagNames() {
        std::vector<std::string> names;
        for (const auto& row : tags()) names.push_back(row[1]);
        return names;
    }
    std::string fileText(const char* name) { return readFile(dir.path() / name); }

    TempDir dir;
    DiagnosticsIn diagnosticFiles;
    const StoreAdapter& adapter;
    DatabaseCalls calls;
};

// The store-neutral suites: TEST_P(CatalogueTest, ...) or a fixture derived
// from it, instantiated over storeAdapters() with INSTANTIATE_CATALOGUE_SUITE.
class CatalogueTest : public testing::TestWithParam<const StoreAdapter*>, public CatalogueFixture {
protected:
    CatalogueTest() : CatalogueFixture(*GetParam()) {}
    void SetUp() override {
        if (!adapter.available())
            GTEST_SKIP() << "DRAVENMOSS_PG_TEST is not set, so there is no PostgreSQL test server";
    }
};

#define INSTANTIATE_CATALOGUE_SUITE(suite) \
    INSTANTIATE_TEST_SUITE_P(Stores, suite, testing::ValuesIn(storeAdapters()), storeName)

// The SQLite file's own suites.
class SqliteCatalogueTest : public testing::Test, public CatalogueFixture {
protected:
    SqliteCatalogueTest() : CatalogueFixture(sqliteAdapter()) {}

    sqlite3* db() { return sqliteOf(calls); }
    // Lowers the connection's parameter limit so that chunking shows with a few rows.
    void limitParameters(int limit) { sqlite3_limit(db(), SQLITE_LIMIT_VARIABLE_NUMBER, limit); }

private:
    static const StoreAdapter& sqliteAdapter() {
        static const SqliteAdapter sqlite;
        return sqlite;
    }
};
