// What the catalogue holds after the faults a user's disk can throw at it:
// a killed process, a read-only file, a lock held elsewhere, a foreign file.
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
pid_t startImportChild(const std::string& dbPath, const std::string& workFolder,
                       const std::vector<std::u16string>& paths, std::optional<uid_t> asUser = std::nullopt) {
    const pid_t child = fork();
    if (child == 0) {
        if (asUser && (setgid(*asUser) != 0 || setuid(*asUser) != 0)) _exit(90);
        if (chdir(workFolder.c_str()) != 0) _exit(91);
        if (!freopen("out.txt", "w", stdout) || !freopen("err.txt", "w", stderr)) _exit(92);
        DatabaseCalls calls;
        if (calls.openConnection(dbPath.c_str()) != 0) _exit(93);
        calls.registerFoundFiles(paths);
        calls.processPendingFiles();
        std::fflush(nullptr);
        _exit(0);
    }
    return child;
}

int waitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A catalogue file with one file, its tags and links already stored.
std::string catalogueWithOneFile(const TempDir& dir) {
    const std::string path = dir.str("catalogue.db");
    WorkingDirectory cwd(dir.path());
    ConsoleCapture quiet;
    DatabaseCalls calls;
    calls.openDatabase(path.c_str());
    calls.registerFoundFiles({u"/models/kept/first.stl"});
    calls.processPendingFiles();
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
    ASSERT_EQ(waitFor(child), 0);
    const std::string err = readFile(dir.path() / "err.txt");
    EXPECT_NE(err.find("Failed to insert data batchInsertSQL: attempt to write a readonly database"), std::string::npos)
        << err;
    EXPECT_NE(err.find("Error executing INSERT insertTagSQL: attempt to write a readonly database"), std::string::npos)
        << err;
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

    const pid_t importer = startImportChild(dbPath, dir.str(), {u"/models/new/a.stl"});
    EXPECT_EQ(waitFor(importer), 0);
    ASSERT_EQ(write(release[1], &byte, 1), 1);
    waitFor(holder);

    const std::string err = readFile(dir.path() / "err.txt");
    EXPECT_NE(err.find("database is locked"), std::string::npos) << err;
    EXPECT_EQ(scalar(dbPath, "PRAGMA integrity_check"), "ok");
    EXPECT_EQ(scalar(dbPath, "SELECT group_concat(FileLocation, ',') FROM Files"), "/models/kept/first.stl");
    EXPECT_EQ(scalar(dbPath, "SELECT group_concat(TagName, ',') FROM Tags"), "models,kept");
    EXPECT_EQ(scalar(dbPath, "SELECT COUNT(*) FROM FileTagIntersection"), "2");
}

TEST(CatalogueFaults, RandomBytesFileReportsEveryQueryAndKeepsRunning) {
    TempDir dir;
    WorkingDirectory cwd(dir.path());
    std::string noise(4096, '\0');
    unsigned state = 12345;
    for (char& c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 16);
    writeFile(dir.path() / "noise.db", noise);

    DatabaseCalls calls;
    ConsoleCapture console;
    ASSERT_EQ(calls.openConnection(dir.str("noise.db").c_str()), 0);  // opening reads nothing yet
    EXPECT_TRUE(calls.getAllFiles().empty());
    EXPECT_TRUE(calls.getAllTags().empty());
    EXPECT_TRUE(calls.getFilesByTags({"x"}).empty());
    EXPECT_TRUE(calls.getTagsForFile("/a.stl").empty());
    calls.registerFoundFiles({u"/models/a.stl"});
    calls.processPendingFiles();
    EXPECT_NE(calls.addTagsToFiles(u"red", {u"/models/a.stl"}), 0);
    console.stop();
    EXPECT_NE(console.err.find("Error preparing query for select: file is not a database"), std::string::npos)
        << console.err;
    // getAllFiles closed the connection; later queries report the missing connection.
    EXPECT_NE(console.err.find("Error preparing query for select: out of memory"), std::string::npos) << console.err;
    EXPECT_EQ(readFile(dir.path() / "noise.db"), noise);  // the foreign file is left as it was
}
