// A disk that fills up during an import: an SQLite VFS that wraps the default
// one refuses every write after the first N, at every N an import needs.
#include <gtest/gtest.h>

#include <atomic>

#include "CatalogueFixture.h"

namespace {

// -1: no limit; otherwise the writes that still succeed.
std::atomic<long> writesLeft{-1};
std::atomic<long> writesDone{0};

struct LimitedFile {
    sqlite3_file base;
    // The wrapped VFS's own file follows this header (szOsFile counts both).
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

sqlite3_file* realOf(sqlite3_file* file) {
    return reinterpret_cast<LimitedFile*>(file)->real();
}

int limitedWrite(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
    long left = writesLeft.load();
    while (left > 0 && !writesLeft.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) return SQLITE_FULL;
    ++writesDone;
    return realOf(file)->pMethods->xWrite(realOf(file), data, amount, offset);
}

// Version 1 of the methods: the engine then uses neither shared memory nor
// memory mapping, so every page goes through xWrite.
const sqlite3_io_methods kLimitedMethods = {
    1,
    [](sqlite3_file* f) { return realOf(f)->pMethods->xClose(realOf(f)); },
    [](sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
        return realOf(f)->pMethods->xRead(realOf(f), data, amount, offset);
    },
    limitedWrite,
    [](sqlite3_file* f, sqlite3_int64 size) { return realOf(f)->pMethods->xTruncate(realOf(f), size); },
    [](sqlite3_file* f, int flags) { return realOf(f)->pMethods->xSync(realOf(f), flags); },
    [](sqlite3_file* f, sqlite3_int64* size) { return realOf(f)->pMethods->xFileSize(realOf(f), size); },
    [](sqlite3_file* f, int lock) { return realOf(f)->pMethods->xLock(realOf(f), lock); },
    [](sqlite3_file* f, int lock) { return realOf(f)->pMethods->xUnlock(realOf(f), lock); },
    [](sqlite3_file* f, int* out) { return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out); },
    [](sqlite3_file* f, int op, void* arg) { return realOf(f)->pMethods->xFileControl(realOf(f), op, arg); },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); },
    [](sqlite3_file* f) { return realOf(f)->pMethods->xDeviceCharacteristics(realOf(f)); },
};

sqlite3_vfs* rootVfs = nullptr;
sqlite3_vfs fullDiskVfs;

int limitedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* limited = reinterpret_cast<LimitedFile*>(file);
    limited->base.pMethods = nullptr;
    const int rc = rootVfs->xOpen(rootVfs, name, limited->real(), flags, outFlags);
    if (limited->real()->pMethods != nullptr) limited->base.pMethods = &kLimitedMethods;
    return rc;
}

// The full-disk VFS as the default for one test: DatabaseCalls opens with the default.
class FullDisk {
public:
    FullDisk() {
        rootVfs = sqlite3_vfs_find(nullptr);
        fullDiskVfs = *rootVfs;
        fullDiskVfs.zName = "dravenmoss-full-disk";
        fullDiskVfs.pNext = nullptr;
        fullDiskVfs.szOsFile = static_cast<int>(sizeof(LimitedFile)) + rootVfs->szOsFile;
        fullDiskVfs.xOpen = limitedOpen;
        sqlite3_vfs_register(&fullDiskVfs, 1);
    }
    ~FullDisk() {
        writesLeft = -1;
        sqlite3_vfs_unregister(&fullDiskVfs);
        sqlite3_vfs_register(rootVfs, 1);
    }
};

struct Snapshot {
    Rows files, tags, links;
    bool operator==(const Snapshot& other) const {
        return files == other.files && tags == other.tags && links == other.links;
    }
};

Snapshot snapshotOf(sqlite3* db) {
    return {queryRows(db, "SELECT * FROM Files ORDER BY FileUID"), queryRows(db, "SELECT * FROM Tags ORDER BY TagUID"),
            queryRows(db, "SELECT * FROM FileTagIntersection ORDER BY FileUID, TagUID")};
}

std::vector<std::u16string> batchPaths() {
    std::vector<std::u16string> paths;
    for (int i = 0; i < 60; ++i)
        paths.push_back(u"/lib/shelf" + std::u16string(1, static_cast<char16_t>(u'a' + i % 6)) + u"/part" +
                        std::u16string(1, static_cast<char16_t>(u'A' + i / 6)) + u".stl");
    return paths;
}

}  // namespace

TEST(CatalogueFullDisk, AnImportIsStoredWholeOrNotAtAllWhereverTheDiskFills) {
    FullDisk disk;
    TempDir dir;
    DiagnosticsIn diagnosticFiles(dir.path());
    const std::string path = dir.str("catalogue.db");
    const std::string kept = dir.str("kept.db");
    {
        DatabaseCalls setup;
        setup.pathForm = platform::PathForm{u"", u'/'};
        ConsoleCapture quiet;
        ASSERT_EQ(setup.openDatabase(kept.c_str()), 0);
        ASSERT_EQ(setup.importFiles({u"/lib/old/first.stl"}), 0);
    }
    // How many writes a whole import takes, so every point inside it is tried.
    long needed = 0;
    for (long budget = 0;; ++budget) {
        SCOPED_TRACE(budget);
        // Removed first: MinGW's copy_file refuses to overwrite, whatever the options say.
        std::filesystem::remove(path);
        std::filesystem::copy_file(kept, path);
        DatabaseCalls calls;
        calls.pathForm = platform::PathForm{u"", u'/'};
        ConsoleCapture console;
        ASSERT_EQ(calls.openConnection(path.c_str()), 0);
        const Snapshot before = snapshotOf(sqliteOf(calls));
        writesDone = 0;
        writesLeft = budget;
        const int result = calls.importFiles(batchPaths());
        writesLeft = -1;
        console.stop();

        EXPECT_NE(sqlite3_get_autocommit(sqliteOf(calls)), 0);
        const Snapshot after = snapshotOf(sqliteOf(calls));
        if (result == 0) {
            needed = writesDone;
            EXPECT_EQ(after.files.size(), 61u);
            EXPECT_EQ(after.tags.size(), 1u + 1u + 6u);    // lib, old, shelfa..shelff
            EXPECT_EQ(after.links.size(), 2u + 60u * 2u);  // each file: lib and its shelf
            EXPECT_EQ(console.err, "");
            break;
        }
        EXPECT_TRUE(after == before) << console.out << console.err;
        EXPECT_EQ(console.out.find("successfully"), std::string::npos) << console.out;
        EXPECT_EQ(calls.lastWriteFailure(),
                  "The disk is full; nothing of this import was stored. Free some space and try again.")
            << console.err;
        calls.closeConnection();
        // Another program (or the next session) finds the catalogue as it was.
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        EXPECT_EQ(queryRows(other, "PRAGMA integrity_check"), (Rows{{"ok"}}));
        EXPECT_TRUE(snapshotOf(other) == before);
        sqlite3_close(other);
        ASSERT_LT(budget, 1000) << "the import never landed";
    }
    EXPECT_GT(needed, 2);  // the import had points at which to fail
}
