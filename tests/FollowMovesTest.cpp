/*
 * Checks that an import recognises a catalogued file at a new place by its fingerprint and keeps
 * its row instead of adding another. Each test builds model files in a temporary folder, imports
 * them, moves or copies them on the disk and imports again. The order matters: a file can be
 * followed only if its fingerprint was stored before it moved, which is why the import helper
 * makes fingerprints after each run. The results are read from the console text and from the rows
 * with their tags.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/TextConversion.h"
#include "scan/CatalogueFingerprints.h"
#include "scan/RunSTLGrab.h"
#include "tests/CatalogueFixture.h"

namespace fs = std::filesystem;

namespace {

// Adds to the catalogue fixture a temporary folder of models and helpers that take paths relative
// to it. Tests change the disk with model and move, and the catalogue learns of it at the next
// importFolder.
class FollowMovesTest : public CatalogueTest {
protected:
    // Imports the folder below the models' root and fingerprints every
    // catalogued file, as the window does after an import.
    Console importFolder(const std::string& relative) {
        ConsoleCapture console;
        std::atomic<std::int32_t> processed{0};
        RunSTLGrab().run(utf8ToWide((models.path() / relative).string()), calls, processed);
        // Fingerprints come after the import because new files have no key before it. They serve
        // the next import, not this one.
        CatalogueFingerprints fingerprints;
        fingerprints.start(calls.store(), 2);
        while (fingerprints.running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fingerprints.poll(calls.store());
        // The capture ends before its texts are read.
        console.stop();
        return {console.out, console.err};
    }
    void model(const std::string& relative, const std::string& content) {
        fs::create_directories((models.path() / relative).parent_path());
        writeFile(models.path() / relative, content);
    }
    // Renames on the disk only. The target's parent is created first, since rename does not make
    // missing folders.
    void move(const std::string& from, const std::string& to) {
        fs::create_directories((models.path() / to).parent_path());
        fs::rename(models.path() / from, models.path() / to);
    }
    std::string at(const std::string& relative) { return (models.path() / relative).string(); }
    void tag(const std::string& relative, const char16_t* tags) {
        ConsoleCapture quiet;
        ASSERT_EQ(calls.addTagsToFiles(tags, {utf8ToWide(at(relative))}), 0);
    }
    // (location, its tags in name order) of every row, in key order.
    std::vector<std::pair<std::string, std::vector<std::string>>> rows() {
        std::vector<std::pair<std::string, std::vector<std::string>>> result;
        for (const auto& row : files()) {
            auto tags = calls.getTagsForFile(row[2]);
            std::sort(tags.begin(), tags.end());
            result.emplace_back(row[2], tags);
        }
        return result;
    }
    std::string fileUIDOf(const std::string& relative) {
        return wideToUtf8(calls.getFileUID(utf8ToWide(at(relative))));
    }

    TempDir models;
};

// The tags expected for a file below root: one for each folder name on the way, without the
// leading \"/\", plus the extra ones. For a root of /tmp/x and the extras lib, machines and
// favourite this gives favourite, lib, machines, tmp, x.
std::vector<std::string> folderTags(std::initializer_list<const char*> extra, const fs::path& root) {
    std::vector<std::string> tags;
    for (const auto& piece : root) {
        if (piece != "/") tags.push_back(piece.string());
    }
    tags.insert(tags.end(), extra.begin(), extra.end());
    std::sort(tags.begin(), tags.end());
    return tags;
}

}  // namespace

TEST_P(FollowMovesTest, aRenamedFolderOrFileOrAMoveAcrossTopFoldersKeepsTheRowAndItsTypedTags) {
    model("lib/printer/bracket.stl", "solid bracket");
    model("lib/printer/gear.stl", "solid gear");
    model("other/x.stl", "solid x");
    importFolder("lib");
    importFolder("other");
    tag("lib/printer/bracket.stl", u"favourite");
    tag("lib/printer/gear.stl", u"spare");
    // Keys are noted before the move, since an equal key afterwards is what tells a followed row
    // from a new one.
    const std::string bracketUID = fileUIDOf("lib/printer/bracket.stl");
    const std::string gearUID = fileUIDOf("lib/printer/gear.stl");

    // The folder renamed, and gear also renamed and taken to the other top folder.
    move("lib/printer", "lib/machines");
    // Both renames happen before any import, so the catalogue still knows gear.stl by its place in
    // lib/printer.
    move("lib/machines/gear.stl", "other/parts/cog.stl");
    // This import sees lib alone and finds bracket.stl. gear.stl is followed only when its new
    // folder is imported next, hence the count of one file below.
    const Console first = importFolder("lib");
    const Console second = importFolder("other");
    EXPECT_NE(first.out.find("Moved: " + at("lib/printer/bracket.stl") + " -> " + at("lib/machines/bracket.stl")),
              std::string::npos)
        << first.out;
    EXPECT_NE(second.out.find("Moved: " + at("lib/printer/gear.stl") + " -> " + at("other/parts/cog.stl")),
              std::string::npos)
        << second.out;
    EXPECT_NE(first.out.find("Moved files: 1"), std::string::npos);

    // Three rows still, at their new places, under their old keys; the old
    // place's folder tags gone, the new place's added, the typed tags kept.
    const auto all = rows();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(fileUIDOf("lib/machines/bracket.stl"), bracketUID);
    EXPECT_EQ(fileUIDOf("other/parts/cog.stl"), gearUID);
    // Whole tag lists are compared, so a leftover \"printer\" tag would fail as surely as a lost
    // typed one.
    for (const auto& [location, tags] : all) {
        if (location == at("lib/machines/bracket.stl"))
            EXPECT_EQ(tags, folderTags({"lib", "machines", "favourite"}, models.path()));
        else if (location == at("other/parts/cog.stl"))
            EXPECT_EQ(tags, folderTags({"other", "parts", "spare"}, models.path()));
        else
            EXPECT_EQ(location, at("other/x.stl"));
    }
}

TEST_P(FollowMovesTest, twinsAndCopiesOfACataloguedFileAreNotMoves) {
    model("lib/a/one.stl", "solid same");
    model("lib/a/two.stl", "solid other");
    model("lib/a/kept.stl", "solid kept");
    importFolder("lib");
    // one.stl gone, two copies of it turn up: which is it? Neither is moved.
    fs::remove(at("lib/a/one.stl"));
    model("lib/b/first.stl", "solid same");
    model("lib/b/second.stl", "solid same");
    // two.stl gone, a copy of kept.stl (still there) is no move of anything.
    fs::remove(at("lib/a/two.stl"));
    model("lib/c/kept-copy.stl", "solid kept");
    const Console console = importFolder("lib");
    // Without a colon the search covers both the line for each file and the closing count.
    EXPECT_EQ(console.out.find("Moved"), std::string::npos) << console.out;
    // Three old rows and three new ones: the rows of the two deleted files stay, and each copy
    // gets its own.
    EXPECT_EQ(files().size(), 6u);
    EXPECT_NE(fileUIDOf("lib/a/one.stl"), "");
    EXPECT_NE(fileUIDOf("lib/b/first.stl"), "");
}

TEST_P(FollowMovesTest, aMissingFileWithoutAFingerprintIsNotFollowed) {
    model("lib/a/one.stl", "solid one");
    {
        ConsoleCapture quiet;
        std::atomic<std::int32_t> processed{0};
        // Calls the import directly, because importFolder would also store the fingerprint whose
        // absence is tested.
        RunSTLGrab().run(utf8ToWide(at("lib")), calls, processed);  // no fingerprints made
    }
    move("lib/a/one.stl", "lib/b/one.stl");
    const Console console = importFolder("lib");
    EXPECT_EQ(console.out.find("Moved"), std::string::npos);
    // The old row stays and the new place gets a second one.
    EXPECT_EQ(files().size(), 2u);
}

// gtest expands the suite when the run starts, so the TEST_P below this line belongs to it as
// well.
INSTANTIATE_CATALOGUE_SUITE(FollowMovesTest);

TEST_P(FollowMovesTest, aMoveWriteThatFailsStoresNothingOfTheImport) {
    if (sqliteOf(calls) == nullptr) GTEST_SKIP() << "the refusing trigger is the file engine's";
    model("lib/a/one.stl", "solid one");
    importFolder("lib");
    move("lib/a/one.stl", "lib/b/one.stl");
    model("lib/b/new.stl", "solid new");
    // The trigger refuses updates of Files but not inserts, so new.stl could be added if the
    // import did not give up as a whole.
    execSql(sqliteOf(calls), "CREATE TRIGGER refuse BEFORE UPDATE ON Files BEGIN SELECT RAISE(ABORT, 'no'); END");
    const auto before = rows();
    const Console console = importFolder("lib");
    EXPECT_EQ(rows(), before);
    EXPECT_NE(calls.lastWriteFailure().find("no file was moved"), std::string::npos) << calls.lastWriteFailure();
    // A move that was not stored must not be announced either.
    EXPECT_EQ(console.out.find("Moved:"), std::string::npos);
}
