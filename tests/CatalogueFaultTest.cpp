// What the catalogue holds after the faults a user's disk can throw at it:
// a killed process, a read-only file, a lock held elsewhere, a foreign file.
// They look at the SQLite file through the engine: SQLite only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "CatalogueFixture.h"
#include "core/TextConversion.h"

namespace {

constexpr uid_t kNobody = 65534;

std::vector<std::u16string> modelPaths(std::size_t count, const std::string& folder) {
    std::vector<std::u16string> paths;
    paths.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        paths.push_back(utf8ToWide(folder + "/f" + std::to_string(i % 97) + "/m" + std::to_string(i) + ".stl"));
    return paths;
}

// Opens the catalogue as the program does (read-write, so a hot journal left
// by a killed process is rolled back) and returns one value.
std::string scalar(const std::string& dbPath, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(dbPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    const Rows rows = queryRows(db, sql);
    sqlite3_close(db);
    return rows.empty() ? "" : rows[0][0];
}

// Runs an import of `paths` into the catalogue in a child process whose console
// goes to files in `workFolder`; as another user when `asUser` is set.
// The child exits with 0 when the import reported its batch stored, 1 when it
// reported it failed; `startSignal`, when given, is a pipe end the child reads
// one byte from before it starts, so that two children can start at once.
pid_t startImportChild(const std::string& dbPath, const std::string& workFolder,
                       const std::vector<std::u16string>& paths, std::optional<uid_t> asUser = std::nullopt,
                       int busyTimeoutMs = 5000, int startSignal = -1) {
    const pid_t child = fork();
    if (child == 0) {
        if (asUser && (setgid(*asUser) != 0 || setuid(*asUser) != 0)) _exit(90);
        if (chdir(workFolder.c_str()) != 0) _exit(91);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(92);
        DatabaseCalls calls;
        calls.setBusyTimeout(busyTimeoutMs);
        if (calls.openConnection(dbPath.c_str()) != 0) _exit(93);
        char byte = 0;
        if (startSignal >= 0 && read(startSignal, &byte, 1) != 1) _exit(94);
        const int result = calls.importFiles(paths);
        std::fflush(nullptr);
        _exit(result == 0 ? 0 : 1);
    }
    return child;
}

int waitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A catalogue file with one file, its tags and links already stored.
std::string catalogueWithOneFile(const TempDir& dir) {
    const std::string path = dir.str("catalogue.db");
    DiagnosticsIn diagnosticFiles(dir.path());
    ConsoleCapture quiet;
    DatabaseCalls calls;
    calls.openDatabase(path.c_str());
    calls.importFiles({u"/models/kept/first.stl"});
    return path;
}

}  // namespace

TEST(CatalogueFaults, KilledImportLeavesNoneOrAllOfItsBatch) {
    const auto paths = modelPaths(20000, "/library");
    // Kill at several moments: while the batch is bound, and at points during the writes.
    for (const int delayMs : {0, 15, 40, 80, 150, 300}) {
        SCOPED_TRACE(delayMs);
        TempDir dir;
        const std::string dbPath = catalogueWithOneFile(dir);
        const pid_t child = startImportChild(dbPath, dir.str(), paths);
        // The debug log is written while the insert is being bound: the import is under way.
        const auto log = dir.path() / "insertFilesDebugLog.txt";
        for (int i = 0; i < 2000 && (!std::filesystem::exists(log) || std::filesystem::file_size(log) < 200); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        waitFor(child);

        EXPECT_EQ(scalar(dbPath, "PRAGMA integrity_check"), "ok");
        const std::string count = scalar(dbPath, "SELECT COUNT(*) FROM Files");
        EXPECT_TRUE(count == "1" || count == "20001") << count;
        EXPECT_EQ(scalar(dbPath, "SELECT COUNT(*) FROM Files WHERE FileLocation = '/models/kept/first.stl'"), "1");
        // Links only ever name stored files and tags.
        EXPECT_EQ(scalar(dbPath,
                         "SELECT COUNT(*) FROM FileTagIntersection WHERE FileUID NOT IN (SELECT FileUID FROM Files) "
                         "OR TagUID NOT IN (SELECT TagUID FROM Tags)"),
                  "0");
    }
}

TEST(CatalogueFaults, ReadOnlyCatalogueReportsAndChangesNothing) {
    TempDir dir;
    const std::string dbPath = catalogueWithOneFile(dir);
    chmod(dbPath.c_str(), 0444);
    chmod(dir.str().c_str(), 0777);    // the console and diagnostic files still have a home
    const bool root = geteuid() == 0;  // root ignores file modes: import as an ordinary user
    const pid_t child = startImportChild(dbPath, dir.str(), {u"/models/new/a.stl", u"/models/new/b.obj"},
                                         root ? std::optional<uid_t>(kNobody) : std::nullopt);
    ASSERT_EQ(waitFor(child), 1);
    // The first refused step ends the batch: no step after it claims anything.
    const std::string err = readFile(dir.path() / "err.txt");
    EXPECT_NE(err.find("Failed to insert data batchInsertSQL: attempt to write a readonly database\n"
                       "The catalogue file is read-only; nothing of this import was stored.\n"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("insertTagSQL"), std::string::npos) << err;
    EXPECT_EQ(readFile(dir.path() / "out.txt"), "");
    EXPECT_EQ(scalar(dbPath, "SELECT COUNT(*) FROM Files"), "1");
    EXPECT_EQ(scalar(dbPath, "SELECT group_concat(TagName, ',') FROM Tags"), "models,kept");
    EXPECT_EQ(scalar(dbPath, "SELECT COUNT(*) FROM FileTagIntersection"), "2");
}

TEST(CatalogueFaults, LockedCatalogueReportsAndLosesNothing) {
    TempDir dir;
    const std::string dbPath = catalogueWithOneFile(dir);
    // A second process holds an open write transaction with a row of its own.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(dbPath.c_str(), &db);
        sqlite3_exec(db, "BEGIN IMMEDIATE; INSERT INTO Tags (TagName) VALUES ('held');", nullptr, nullptr, nullptr);
        char byte = 1;
        if (write(ready[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1) _exit(1);
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        _exit(0);
    }
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    const pid_t importer = startImportChild(dbPath, dir.str(), {u"/models/new/a.stl"}, std::nullopt, 100);
    EXPECT_EQ(waitFor(importer), 1);
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    waitFor(holder);

    EXPECT_EQ(readFile(dir.path() / "err.txt"),
              "Failed to begin transaction importBatch: database is locked\n"
              "The catalogue is locked by another program; nothing of this import was stored. Try again when it is "
              "free.\n");
    EXPECT_EQ(scalar(dbPath, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(scalar(dbPath, "SELECT group_concat(FileLocation, ',') FROM Files"), "/models/kept/first.stl");
    EXPECT_EQ(scalar(dbPath, "SELECT group_concat(TagName, ',') FROM Tags"), "models,kept");
    EXPECT_EQ(scalar(dbPath, "SELECT COUNT(*) FROM FileTagIntersection"), "2");
}

TEST(CatalogueFaults, TwoProgramsImportingAtOnceEachStoreTheirBatchWhole) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        const std::string dbPath = catalogueWithOneFile(dir);
        // Different trees whose folder names overlap (f0 .. f96 in both).
        const std::string trees[] = {"/treeA", "/treeB"};
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        std::vector<pid_t> children;
        for (const std::string& tree : trees) {
            const auto work = dir.path() / tree.substr(1);
            std::filesystem::create_directories(work);
            children.push_back(
                startImportChild(dbPath, work.string(), modelPaths(3000, tree), std::nullopt, 5000, go[0]));
        }
        ASSERT_EQ(write(go[1], "gg", 2), 2);  // both start at the same moment
        close(go[0]);
        close(go[1]);
        for (std::size_t i = 0; i < children.size(); ++i) {
            const int result = waitFor(children[i]);
            const std::string like = " LIKE '" + trees[i] + "/%'";
            const std::string err = readFile(dir.path() / trees[i].substr(1) / "err.txt");
            ASSERT_TRUE(result == 0 || result == 1) << result;
            // Stored whole, or reported failed and absent.
            EXPECT_EQ(scalar(dbPath, "SELECT COUNT(*) FROM Files WHERE FileLocation" + like),
                      result == 0 ? "3000" : "0")
                << err;
            EXPECT_EQ(
                scalar(dbPath,
                       "SELECT COUNT(*) FROM FileTagIntersection JOIN Files USING (FileUID) WHERE FileLocation" + like),
                result == 0 ? "6000" : "0");
            if (result == 1) EXPECT_NE(err.find("nothing of this import was stored"), std::string::npos) << err;
            // Writers queue behind the busy timeout: neither should have to give up.
            EXPECT_EQ(result, 0) << err;
        }
        EXPECT_EQ(scalar(dbPath, "PRAGMA integrity_check"), "ok");
        EXPECT_EQ(scalar(dbPath, "SELECT COUNT(*) - COUNT(DISTINCT TagName) FROM Tags"), "0");
    }
}
