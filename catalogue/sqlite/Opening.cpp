// Construction, the connection and the schema of a new catalogue file.
#include "catalogue/sqlite/SqliteStore.h"

#include <sqlite3.h>

#include <cctype>
#include <set>

#include "catalogue/sqlite/Statement.h"
#include "core/Console.h"

// Manages which SQLite connection the store uses, and checks or builds the tables of a catalogue
// file. Both ways of opening work on a separate candidate connection and hand it to adopt only at
// the end, so a failed open leaves the current catalogue in use. adopt is the one place where db
// changes: it closes the old connection and gives the new one the stored timeout and hook. A
// failed open returns 1 and leaves its explanation in openFailure, which each attempt clears
// first.
SqliteStore::SqliteStore() = default;

SqliteStore::~SqliteStore() {
    close();
}

// Shares adopt's path with a change of catalogue, so db is null afterwards and a second close does
// nothing to the engine.
void SqliteStore::close() {
    adopt(nullptr);
}

namespace {

// Bridges SQLite's C callback to the std::function behind the pointer. A nonzero result makes
// SQLite interrupt the running statement, so a hook that returns true cancels the work and one
// that returns false lets it go on.
int runBusyHook(void* hook) {
    return (*static_cast<std::function<bool()>*>(hook))() ? 1 : 0;
}

// SQLite keeps the address of hook, not a copy, so the function object must outlive its use by the
// connection. Callers pass the member busyHook for that reason. The handler runs about every 1000
// virtual machine instructions, and an empty hook removes it, so runBusyHook is not installed for
// an empty function.
void installBusyHook(sqlite3* db, std::function<bool()>& hook) {
    if (db == nullptr) return;
    if (hook)
        sqlite3_progress_handler(db, 1000, runBusyHook, &hook);
    else
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

}  // namespace

// Takes ownership: the connection is closed by the next adopt or by close. It must not be the one
// already in use, since that one is closed first. Fingerprints are prepared last, when db, the
// timeout and the hook are already in place.
void SqliteStore::adopt(sqlite3* connection) {
    if (db != nullptr) {
        // close_v2: a statement still alive must not keep the file open for
        // good; the handle goes when that statement is finalized.
        sqlite3_close_v2(db);
    }
    db = connection;
    if (db != nullptr) sqlite3_busy_timeout(db, busyTimeoutMs);
    installBusyHook(db, busyHook);
    prepareFingerprints();
}

// The value is stored even with no catalogue open, because openCandidate and adopt apply it to
// later connections.
void SqliteStore::setBusyTimeout(int milliseconds) {
    busyTimeoutMs = milliseconds;
    if (db != nullptr) sqlite3_busy_timeout(db, busyTimeoutMs);
}

// The member is assigned before the install because SQLite is given the member's address.
// Installing again also matters when the hook changes between empty and set.
void SqliteStore::whileBusy(std::function<bool()> hook) {
    busyHook = std::move(hook);
    installBusyHook(db, busyHook);
}

// A negative version gives no mark. With version 7 and 3 own writes the mark is 10; one more own
// write makes it 11, though the version stays at 7.
std::optional<long long> SqliteStore::changeMark() {
    const long long version = dataVersion(db);
    return version < 0 ? std::nullopt : std::optional<long long>(version + ownWrites);
}

namespace {

// Said after a failed open, when a catalogue was open before it.
const char* keptNote(sqlite3* current) {
    // Starts with a space so it can be joined directly to a finished sentence.
    return current != nullptr ? " The catalogue in use stays open." : "";
}

// Adds no space after the path, so rest has to bring its own: "a.db" and " is locked" give "The
// file a.db is locked".
std::string withCataloguePath(const char* path, const std::string& rest) {
    return std::string("The file ") + path + rest;
}

// Empty when the file has the three tables with the columns the program uses;
// otherwise why not. Names compare as the engine resolves them, without case.
std::string catalogueShapeProblem(sqlite3* db, bool& readFailed) {
    struct Table {
        const char* name;
        std::vector<const char*> columns;
    };
    // Only these names are required. Further tables or columns do not count against a file, and
    // the first one missing ends the check.
    const Table tables[] = {{"Files", {"FileUID", "FileName", "FileLocation"}},
                            {"Tags", {"TagUID", "TagName"}},
                            {"FileTagIntersection", {"FileUID", "TagUID"}}};
    const auto lower = [](std::string text) {
        // The cast to unsigned char is needed because std::tolower is undefined for negative
        // values other than EOF, which bytes above 127 can become.
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    readFailed = false;
    for (const Table& table : tables) {
        Statement columns;
        if (!columns.prepare(db,
                             "SELECT p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                             "WHERE m.type = 'table' AND m.name = ?1 COLLATE NOCASE")) {
            readFailed = true;
            // The engine's text is copied into the returned string before the statement is
            // destroyed. readFailed tells the caller that this is an engine error and not a
            // missing table or column.
            return sqlite3_errmsg(db);
        }
        sqlite3_bind_text(columns.get(), 1, table.name, -1, SQLITE_STATIC);
        std::set<std::string> found;
        int code = SQLITE_ROW;
        while ((code = columns.step()) == SQLITE_ROW) found.insert(lower(columns.text(0)));
        if (code != SQLITE_DONE) {
            readFailed = true;
            return sqlite3_errmsg(db);
        }
        // A table that does not exist gives no rows rather than an error, so an empty set stands
        // for it.
        if (found.empty()) return std::string("no table ") + table.name;
        for (const char* column : table.columns) {
            if (found.count(lower(column)) == 0) return std::string("table ") + table.name + " has no column " + column;
        }
    }
    return {};
}

}  // namespace

sqlite3* SqliteStore::openCandidate(const char* path, bool create) {
    sqlite3* candidate = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    // SQLite usually hands back a handle even when opening fails. It carries the error text and
    // still has to be closed, so the messages are built before sqlite3_close.
    if (sqlite3_open_v2(path, &candidate, flags, nullptr) != SQLITE_OK) {
        reportDatabaseError(candidate, "Error opening SQLite3 database: ");
        openFailure = withCataloguePath(
            path, std::string(" could not be opened (") + sqlite3_errmsg(candidate) + "). Nothing was changed.");
        sqlite3_close(candidate);
        return nullptr;
    }
    // Another copy of the program, or a database browser, may hold the file
    // for a moment: wait for it rather than fail at once.
    sqlite3_busy_timeout(candidate, busyTimeoutMs);
    return candidate;
}

// Returns 0 when the file was adopted and 1 otherwise. The shape check is also the first real
// read, as SQLite can open a file without looking at its contents.
int SqliteStore::openExisting(const std::string& where) {
    const char* path = where.c_str();
    openFailure.clear();
    // An existing catalogue is never created: a file that vanished since it was
    // chosen must not come back as an empty one.
    sqlite3* candidate = openCandidate(path, false);
    if (candidate == nullptr) return 1;
    bool readFailed = false;
    const std::string problem = catalogueShapeProblem(candidate, readFailed);
    if (!problem.empty()) {
        // Read before anything else is done with the candidate, as later calls on a connection can
        // replace its error code.
        const int code = sqlite3_errcode(candidate);
        const char* keeps = keptNote(db);
        // SQLITE_NOTADB is a failed read too, but goes to the other branch: a text file opens
        // without complaint, fails at the first query and is then reported as not being a
        // catalogue.
        if (readFailed && code != SQLITE_NOTADB) {
            console::err("Error opening SQLite3 database: " + problem);
            openFailure = withCataloguePath(path, (code == SQLITE_BUSY || code == SQLITE_LOCKED)
                                                      ? std::string(" is locked by another program; try again when "
                                                                    "it is free.") +
                                                            keeps
                                                      : " could not be read (" + problem + ")." + keeps);
        } else {
            console::err("Not a catalogue database: " + problem);
            openFailure = withCataloguePath(path, std::string(" is not a catalogue of this program (") +
                                                      (readFailed ? "it is not an SQLite database" : problem) +
                                                      "). It was left untouched." + keeps);
        }
        sqlite3_close(candidate);
        return 1;
    }
    adopt(candidate);
    return 0;
}

namespace {

// What openOrCreate needs for one table: the query that looks for it, the statement that makes it,
// and the console texts for each outcome.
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

// Called once for each row of a check query, which has a row only when the table exists. Returning
// 0 lets sqlite3_exec carry on; any other value would abort it.
int tableExistsCallback(void* flag, int, char**, char**) {
    *static_cast<bool*>(flag) = true;
    return 0;
}

}  // namespace

// A table found by name is left as it is; only missing ones are created. A failed creation closes
// the candidate and returns 1, with the catalogue in use untouched.
int SqliteStore::openOrCreate(const std::string& where) {
    const char* path = where.c_str();
    openFailure.clear();
    sqlite3* candidate = openCandidate(path, true);
    if (candidate == nullptr) return 1;
    console::out("Opened SQLite3 database successfully.");
    for (const TableSetup& table : kTables) {
        // Starts false for each table, because the callback only ever sets it to true.
        bool exists = false;
        char* message = nullptr;
        if (sqlite3_exec(candidate, table.checkQuery, tableExistsCallback, &exists, &message) != SQLITE_OK) {
            console::err(table.checkErrorPrefix + std::string(message ? message : ""));
            sqlite3_free(message);
            continue;
        }
        if (exists) {
            console::out(table.existsLine);
            continue;
        }
        console::out(table.missingLine);
        if (sqlite3_exec(candidate, table.createStatement, nullptr, nullptr, &message) != SQLITE_OK) {
            console::err(table.createErrorPrefix + std::string(message ? message : ""));
            openFailure = withCataloguePath(
                path, std::string(" could not be made a catalogue (") + (message ? message : "") + ")." + keptNote(db));
            // The message was allocated by SQLite and must go back through sqlite3_free, after its
            // text has been copied into openFailure.
            sqlite3_free(message);
            sqlite3_close(candidate);
            return 1;
        }
    }
    adopt(candidate);
    return 0;
}
