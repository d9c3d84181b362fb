// Times a catalogue import of 100,000 model paths against the floor of
// inserting the same rows with one prepared statement in one transaction.
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench/CataloguePaths.h"
#include "core/TextConversion.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "core/DiagnosticFiles.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The kernel reports a high-water mark that never falls, so each later reading includes all
// earlier work. The division drops the fraction: 204,799 kilobytes gives 199.
long peakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // kilobytes on Linux
}

// Held in memory so that the floor's timing pays for inserting alone, not for reading the
// catalogue.
struct Rows {
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::pair<sqlite3_int64, sqlite3_int64>> links;
};

// The cast is unchecked, so it holds only while the store really is a SqliteStore. The handle
// stays the store's own: callers use it but don't close it.
sqlite3* connectionOf(DatabaseCalls& calls) {
    return static_cast<SqliteStore&>(calls.store()).handle();
}

// Both tables are read in rowid order, so the floor inserts the rows in that same sequence.
Rows readRows(sqlite3* db) {
    Rows rows;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT FileName, FileLocation FROM Files ORDER BY rowid", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // SQLite's text pointers last only until the next step, so each value is copied into a
        // string here.
        rows.files.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "SELECT FileUID, TagUID FROM FileTagIntersection ORDER BY rowid", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        rows.links.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
    sqlite3_finalize(st);
    return rows;
}

// rows items through statements of up to 256 rows of `row` each (one step
// stores them all: the cheapest way through the engine's interface).
template <typename Bind>
void insertInChunks(sqlite3* db, const char* head, const char* row, std::size_t rows, Bind bind) {
    // Two parameters a row make 512 for a full statement, which has to stay within SQLite's limit
    // on bound parameters.
    constexpr std::size_t kChunk = 256;
    const auto prepare = [&](std::size_t count) {
        std::string sql = head;
        // A count of 3 with the row "(?, ?)" appends "(?, ?), (?, ?), (?, ?)" to the head.
        for (std::size_t k = 0; k < count; ++k) sql += (k == 0 ? "" : ", ") + std::string(row);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
        return st;
    };
    sqlite3_stmt* full = prepare(kChunk);
    for (std::size_t first = 0; first < rows; first += kChunk) {
        const std::size_t count = std::min(kChunk, rows - first);
        // Only a short last chunk needs its own statement: 100,000 rows make 390 full chunks
        // (99,840 rows) and one of 160.
        sqlite3_stmt* st = count == kChunk ? full : prepare(count);
        // Parameters count from 1, so row k owns 2k + 1 and 2k + 2; the last row of a full chunk
        // gets 511 and 512. bind receives the first of the pair and fills both.
        for (std::size_t k = 0; k < count; ++k) bind(st, static_cast<int>(2 * k + 1), first + k);
        sqlite3_step(st);
        // A stepped statement must be reset before it can be bound again. Old bindings survive the
        // reset, but the next full chunk overwrites all 512.
        sqlite3_reset(st);
        if (st != full) sqlite3_finalize(st);
    }
    sqlite3_finalize(full);
}

// The same rows, in statements of a few hundred rows, one transaction.
double floorSeconds(const std::string& path, const Rows& rows) {
    DatabaseCalls schema;
    // With failbit set, cout discards whatever opening the database prints, until clear() below.
    std::cout.setstate(std::ios::failbit);
    schema.openDatabase(path.c_str());
    std::cout.clear();
    sqlite3* db = connectionOf(schema);
    // Started after the opening, so that setup isn't counted in the floor.
    const auto start = std::chrono::steady_clock::now();
    // Without this, each statement would commit as a transaction of its own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    insertInChunks(db, "INSERT INTO Files (FileName, FileLocation) VALUES ", "(?, ?)", rows.files.size(),
                   [&](sqlite3_stmt* st, int column, std::size_t i) {
                       // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the
                       // strings in rows must stay unchanged until the statement has been stepped.
                       sqlite3_bind_text(st, column, rows.files[i].first.c_str(), -1, SQLITE_STATIC);
                       sqlite3_bind_text(st, column + 1, rows.files[i].second.c_str(), -1, SQLITE_STATIC);
                   });
    insertInChunks(db, "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ", "(?, ?)", rows.links.size(),
                   [&](sqlite3_stmt* st, int column, std::size_t i) {
                       sqlite3_bind_int64(st, column, rows.links[i].first);
                       sqlite3_bind_int64(st, column + 1, rows.links[i].second);
                   });
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    return secondsSince(start);
}

}  // namespace

int main() {
    // mkdtemp writes the chosen name over the X's, so it needs this writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "dravenmoss-bench-XXXXXX").string();
    const std::filesystem::path folder = mkdtemp(pattern.data());
    diagnostics::setFolder(folder.string());  // the import's diagnostic files land here

    const std::vector<std::u16string> paths = benchdata::cataloguePaths();
    DatabaseCalls calls;
    calls.pathForm = platform::PathForm{u"", u'/'};
    calls.openDatabase((folder / "catalogue.db").string().c_str());

    auto start = std::chrono::steady_clock::now();
    calls.importFiles(paths);
    const double fresh = secondsSince(start);
    const long freshPeak = peakMiB();

    start = std::chrono::steady_clock::now();
    // The same paths again: the count check at the end passes only if this adds no rows.
    calls.importFiles(paths);
    const double second = secondsSince(start);

    start = std::chrono::steady_clock::now();
    const std::size_t allFiles = calls.getAllFiles().size();
    const double listAll = secondsSince(start);

    start = std::chrono::steady_clock::now();
    const std::size_t evenFiles = calls.getFilesByTags({"even"}).size();
    const double byTag = secondsSince(start);
    const long queryPeak = peakMiB();

    const Rows rows = readRows(connectionOf(calls));
    const double floor = floorSeconds((folder / "floor.db").string(), rows);

    // The same fresh import inside one outer transaction: each step still
    // commits its own savepoint, only the file is synced once instead of thrice.
    double wrapped = 0;
    {
        DatabaseCalls outer;
        // Same path form as the first import, so the outer transaction is the intended difference.
        outer.pathForm = calls.pathForm;
        outer.openDatabase((folder / "wrapped.db").string().c_str());
        start = std::chrono::steady_clock::now();
        // This works only while the import uses savepoints, as SQLite refuses a BEGIN inside an
        // open transaction.
        sqlite3_exec(connectionOf(outer), "BEGIN", nullptr, nullptr, nullptr);
        outer.importFiles(paths);
        sqlite3_exec(connectionOf(outer), "COMMIT", nullptr, nullptr, nullptr);
        wrapped = secondsSince(start);
    }

    std::cout << std::flush;
    std::cerr << std::flush;
    std::printf("\npaths %zu, files stored %zu, links stored %zu, files tagged \"even\" %zu\n", paths.size(), allFiles,
                rows.links.size(), evenFiles);
    std::printf("%-36s %9s %9s\n", "", "seconds", "x floor");
    std::printf("%-36s %9.3f %9.2f\n", "floor (rows, one transaction)", floor, 1.0);
    // The last column is a ratio: 0.5 s against a floor of 0.2 s prints 2.50.
    std::printf("%-36s %9.3f %9.2f\n", "fresh import", fresh, fresh / floor);
    std::printf("%-36s %9.3f %9.2f\n", "fresh import, one outer transaction", wrapped, wrapped / floor);
    std::printf("%-36s %9.3f %9.2f\n", "second import", second, second / floor);
    std::printf("%-36s %9.3f %9.2f\n", "getAllFiles", listAll, listAll / floor);
    std::printf("%-36s %9.3f %9.2f\n", "getFilesByTags (half the files)", byTag, byTag / floor);
    std::printf("peak memory: %ld MiB after the import, %ld MiB after the queries, %ld MiB overall\n", freshPeak,
                queryPeak, peakMiB());

    calls.closeConnection();
    std::filesystem::remove_all(folder);
    // For 100,000 paths this expects 100,000 files and 50,000 tagged "even"; otherwise the exit
    // status is 1.
    const bool ok = allFiles == paths.size() && evenFiles == paths.size() / 2;
    if (!ok) std::printf("UNEXPECTED COUNTS\n");
    return ok ? 0 : 1;
}
