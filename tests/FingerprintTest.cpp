/*
 * Checks content fingerprints from the disk to the catalogue. The first tests write small files
 * and compare the sampled fingerprint with the hash of the whole file. The store tests then pass
 * fingerprints through a catalogue and read them back in key order, and a background run is driven
 * to its end to show which files it redoes. The last part covers catalogues that cannot take the
 * rows: a connection that refuses writes, where a book keeps them in memory, and a file without
 * the table opened for reading.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "catalogue/FingerprintBook.h"
#include "scan/CatalogueFingerprints.h"
#include "core/TextConversion.h"
#include "scan/FileHashing.h"
#include "tests/CatalogueFixture.h"

namespace {

std::string bytes(std::size_t count, char fill) {
    return std::string(count, fill);
}

FingerprintReading fingerprintOf(const TempDir& dir, const std::string& name, const std::string& content) {
    writeFile(dir.path() / name, content);
    return readFingerprint(dir.str(name));
}

// A failed read marks the test as failed but lets it go on with an all-zero hash, because gtest's
// ASSERT macros cannot be used in a function that returns a value.
ContentHash wholeHashOf(const TempDir& dir, const std::string& name) {
    std::string error;
    const auto hash = readWholeHash(dir.str(name), error);
    EXPECT_TRUE(hash) << error;
    return hash.value_or(ContentHash{});
}

}  // namespace

TEST(FileHashing, samplesTellContentApartAndOnlyTheWholeHashSeesTheRest) {
    TempDir dir;
    // Five sample lengths leave room between the three samples: with 64 KiB each the file has
    // 327,680 bytes, of which 196,608 are sampled.
    const std::size_t large = 5 * kFingerprintSampleBytes;
    std::string base = bytes(large, 'a');
    // Differs only between the samples: the first 64 KiB, the middle 64 KiB
    // (around large / 2) and the last 64 KiB are all equal.
    std::string betweenSamples = base;
    // The first sample ends at index kFingerprintSampleBytes - 1, so this byte lies just past it
    // and far from the middle.
    betweenSamples[kFingerprintSampleBytes + 10] = 'b';
    std::string inMiddle = base;
    inMiddle[large / 2] = 'b';
    std::string inLast = base;
    inLast[large - 1] = 'b';

    const auto original = fingerprintOf(dir, "base.stl", base);
    // The optional is dereferenced from here on, so a failed read has to end the test now, with
    // its reason.
    ASSERT_TRUE(original.fingerprint) << original.errorText;
    EXPECT_EQ(original.fingerprint->size, large);
    const auto twin = fingerprintOf(dir, "between.stl", betweenSamples);
    ASSERT_TRUE(twin.fingerprint);
    EXPECT_TRUE(twin.fingerprint->sameIdentity(*original.fingerprint));
    // The sampled identity has just called these two files equal. Code that must be sure of equal
    // content therefore needs the whole hash as well.
    EXPECT_NE(wholeHashOf(dir, "base.stl"), wholeHashOf(dir, "between.stl"));
    // The pairs hold references, so the large strings are not copied; both outlive the loop.
    for (const auto& [name, content] :
         {std::pair<const char*, const std::string&>{"middle.stl", inMiddle}, {"last.stl", inLast}}) {
        const auto other = fingerprintOf(dir, name, content);
        ASSERT_TRUE(other.fingerprint);
        EXPECT_FALSE(other.fingerprint->sameIdentity(*original.fingerprint)) << name;
    }
    // A small file is taken whole; the size is part of the hash.
    const auto small = fingerprintOf(dir, "small.stl", "solid a\nendsolid a\n");
    const auto longer = fingerprintOf(dir, "longer.stl", "solid a\nendsolid a\n\0");
    const auto empty = fingerprintOf(dir, "empty.stl", "");
    ASSERT_TRUE(small.fingerprint && longer.fingerprint && empty.fingerprint);
    // An empty file is a valid file with a fingerprint of size 0, not a failed read.
    EXPECT_EQ(empty.fingerprint->size, 0u);
    EXPECT_NE(small.fingerprint->sample, empty.fingerprint->sample);
    // The same bytes in another file give the same fingerprint.
    const auto copy = fingerprintOf(dir, "copy.stl", "solid a\nendsolid a\n");
    EXPECT_TRUE(copy.fingerprint->sameIdentity(*small.fingerprint));
    EXPECT_EQ(wholeHashOf(dir, "copy.stl"), wholeHashOf(dir, "small.stl"));
}

TEST(FileHashing, missingFileOrFolderGivesNoFingerprintButAReason) {
    TempDir dir;
    const auto missing = readFingerprint(dir.str("gone.stl"));
    EXPECT_FALSE(missing.fingerprint);
    EXPECT_FALSE(missing.errorText.empty());
    // A folder does exist, so the reason has to differ from that of a missing file: the text must
    // say what was found there.
    const auto folder = readFingerprint(dir.str(""));
    EXPECT_FALSE(folder.fingerprint);
    EXPECT_NE(folder.errorText.find("not a regular file"), std::string::npos);
}

class FingerprintStoreTest : public CatalogueTest {
protected:
    // Collects the rows through the store's callback and sorts them by key, so that the tests can
    // index them whatever order the engine returns.
    std::vector<std::pair<long long, Fingerprint>> stored() {
        std::vector<std::pair<long long, Fingerprint>> rows;
        EXPECT_TRUE(calls.store().readFingerprints(
            [&](long long uid, const Fingerprint& fingerprint) { rows.emplace_back(uid, fingerprint); }));
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return rows;
    }
    // The key comes back as text. std::stoll throws when that text holds no number, so a path
    // without a key ends the test here.
    long long uidOf(const std::u16string& path) { return std::stoll(wideToUtf8(calls.getFileUID(path))); }
};

TEST_P(FingerprintStoreTest, storedWholeReplacedAndRemovedWithTheirFile) {
    import({u"/lib/a.stl", u"/lib/b.stl"});
    ASSERT_TRUE(calls.store().keepsFingerprints());
    // The checks below take rows[0] for a and rows[1] for b, which holds as long as the file
    // imported first has the smaller key.
    const long long a = uidOf(u"/lib/a.stl");
    const long long b = uidOf(u"/lib/b.stl");
    // Every bit of the 64-bit halves survives the engines' signed integers.
    const Fingerprint high{~0ull, -5, {0x8000000000000001ull, ~0ull}};
    const Fingerprint low{0, 1700000000123456789, {1, 2}};
    // Read as signed 64-bit numbers, ~0ull is -1 and 0x8000000000000001 is -9223372036854775807. A
    // range check or a detour through double on the way would lose them.
    ASSERT_EQ(calls.store().storeFingerprints({{a, high}, {b, low}}), kCatalogueDone);
    auto rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].first, a);
    EXPECT_TRUE(rows[0].second.sameIdentity(high));
    // sameIdentity also holds for files written one after the other, so the modification times
    // need checks of their own; a negative one must keep its sign.
    EXPECT_EQ(rows[0].second.modifiedNs, -5);
    EXPECT_TRUE(rows[1].second.sameIdentity(low));
    EXPECT_EQ(rows[1].second.modifiedNs, low.modifiedNs);
    // A file's fingerprint made again replaces the one before.
    ASSERT_EQ(calls.store().storeFingerprints({{a, low}}), kCatalogueDone);
    rows = stored();
    // Still two rows: storing key a again must not add a third, nor touch the row of b.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].second.sameIdentity(low));
    // A removed file takes its fingerprint with it; the three tables keep their columns.
    {
        ConsoleCapture quiet;
        ASSERT_EQ(calls.removeFiles({a}), kCatalogueDone);
    }
    rows = stored();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].first, b);
    EXPECT_EQ(files().size(), 1u);
}

TEST_P(FingerprintStoreTest, backgroundWorkReadsNewAndChangedFilesOnlyAndStoresThem) {
    TempDir models;
    for (const char* name : {"a.stl", "b.stl", "c.stl"}) writeFile(models.path() / name, std::string("solid ") + name);
    import({utf8ToWide(models.str("a.stl")), utf8ToWide(models.str("b.stl")), utf8ToWide(models.str("c.stl")),
            u"/nowhere/missing.stl"});
    // Runs one background pass to its end. The rows are read only after poll has been given the
    // store, and an empty text from poll means that there is nothing to report.
    const auto runToEnd = [&](CatalogueFingerprints& fingerprints) {
        fingerprints.start(calls.store(), 2);
        while (fingerprints.running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(fingerprints.poll(calls.store()), "");
        EXPECT_EQ(fingerprints.progressText(), "");
    };
    CatalogueFingerprints fingerprints;
    runToEnd(fingerprints);
    // The missing file has none; it is looked at again next time.
    auto rows = stored();
    // Four files were imported but only three exist on the disk, and the fourth must not leave an
    // empty row behind.
    ASSERT_EQ(rows.size(), 3u);
    // Keys follow the import order here, so the middle row is b.
    const Fingerprint before = rows[1].second;
    // b changes in place (new content, new size): its fingerprint is redone
    // under the same key; a and c are only checked.
    writeFile(models.path() / "b.stl", "solid b changed");
    runToEnd(fingerprints);
    rows = stored();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].first, uidOf(utf8ToWide(models.str("b.stl"))));
    EXPECT_FALSE(rows[1].second.sameIdentity(before));
    // The content grows from 11 bytes (\"solid b.stl\") to 15, so the change shows in the size
    // even if both writes get the same modification time.
    EXPECT_EQ(rows[1].second.size, std::string("solid b changed").size());
    // Stopping after the work has ended must be harmless and leave no progress text.
    fingerprints.stop();
    EXPECT_EQ(fingerprints.progressText(), "");
}

INSTANTIATE_CATALOGUE_SUITE(FingerprintStoreTest);

TEST_F(SqliteCatalogueTest, catalogueThatCannotBeWrittenKeepsFingerprintsInMemorySaidOnce) {
    TempDir models;
    writeFile(models.path() / "a.stl", "solid a");
    writeFile(models.path() / "b.stl", "solid b");
    import({utf8ToWide(models.str("a.stl")), utf8ToWide(models.str("b.stl"))});
    // Writes now fail as on a read-only file (root reads and writes any file).
    execSql(db(), "PRAGMA query_only = ON");
    FingerprintBook book;
    book.load(calls.store());
    const long long a = std::stoll(wideToUtf8(calls.getFileUID(utf8ToWide(models.str("a.stl")))));
    ConsoleCapture console;
    const std::string first = book.record(calls.store(), {{a, Fingerprint{7, 1, {1, 2}}}});
    // A second failed write, under another key, must stay silent: the user is told once per book,
    // not once per record.
    const std::string second = book.record(calls.store(), {{a + 1, Fingerprint{7, 1, {3, 4}}}});
    console.stop();
    EXPECT_NE(first.find("session only"), std::string::npos) << first;
    EXPECT_EQ(second, "");
    EXPECT_TRUE(book.memoryOnly());
    ASSERT_NE(book.find(a), nullptr);
    // Both fingerprints are held in memory, the one whose failure was not reported included.
    EXPECT_EQ(book.size(), 2u);
    // query_only still allows reading, so the same connection can show that nothing reached the
    // table.
    EXPECT_EQ(queryRows(db(), "SELECT COUNT(*) FROM FileFingerprints"), (Rows{{"0"}}));
    EXPECT_NE(console.err.find("session only"), std::string::npos);
}

TEST(FingerprintTable, madeWhenAWriterOpensNotWhenTheFileMayOnlyBeRead) {
    TempDir dir;
    {
        DatabaseCalls calls;
        ConsoleCapture quiet;
        ASSERT_EQ(calls.openDatabase(dir.str("old.db").c_str()), 0);
        sqlite3* db = sqliteOf(calls);
        // Without its table the file looks like a catalogue that never had one. The block then
        // ends this DatabaseCalls before the file is opened again.
        execSql(db, "DROP TABLE FileFingerprints");
    }
    // The engine's read-only open stands for a file the user may not write.
    SqliteStore store;
    sqlite3* readOnly = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.str("old.db").c_str(), &readOnly, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    store.adopt(readOnly);
    EXPECT_FALSE(store.keepsFingerprints());
    bool any = false;
    // A missing table counts as no fingerprints, not as an error, so reading succeeds without
    // calling back.
    EXPECT_TRUE(store.readFingerprints([&](long long, const Fingerprint&) { any = true; }));
    EXPECT_FALSE(any);
    // Asks the schema itself, to show that adopting the connection did not create the table.
    EXPECT_EQ(queryRows(readOnly, "SELECT name FROM sqlite_master WHERE name = 'FileFingerprints'"), Rows{});
    // A writer's open gives the old catalogue the table.
    DatabaseCalls calls;
    ConsoleCapture quiet;
    ASSERT_EQ(calls.openConnection(dir.str("old.db").c_str()), 0);
    EXPECT_TRUE(calls.store().keepsFingerprints());
    EXPECT_EQ(queryRows(sqliteOf(calls), "SELECT name FROM sqlite_master WHERE name = 'FileFingerprints'"),
              (Rows{{"FileFingerprints"}}));
}

TEST(FingerprintProgress, countsWithThousandsUntilDone) {
    EXPECT_EQ(fingerprintProgressText(1234, 15000), "Fingerprints: 1,234 of 15,000");
    EXPECT_EQ(fingerprintProgressText(0, 1000000), "Fingerprints: 0 of 1,000,000");
    // Equal counts switch to the closing text instead of \"7 of 7\".
    EXPECT_EQ(fingerprintProgressText(7, 7), "Fingerprints: done");
}
