// An import that looks into zip archives ([Library] archives = zip): members
// catalogued with the archive's folders as tags, bad archives and members
// reported and skipped while the rest of the import goes on.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <filesystem>

#include "CatalogueFixture.h"
#include "ModelFixtures.h"
#include "PromptsSupport.h"
#include "catalogue/ModelExtensions.h"
#include "core/ArchiveLocation.h"
#include "core/TextConversion.h"
#include "scan/ArchiveMembers.h"
#include "scan/RunSTLGrab.h"
#include "session/LibraryCheck.h"
#include "session/Session.h"
#include "session/UnpackedMembers.h"

namespace fs = std::filesystem;
using namespace fixtures;

namespace {

struct Member {
    std::string name;
    std::string content;
    // For a link the content should stay empty, since writeZip gives such an entry no size.
    const char* linkTarget = nullptr;  // a symbolic link to this, when given
};

// A zip written by libarchive, deflated; every member behind a password when encrypted.
void writeZip(const fs::path& path, const std::vector<Member>& members, bool encrypted = false) {
    fs::create_directories(path.parent_path());
    archive* writing = archive_write_new();
    archive_write_set_format_zip(writing);
    // A failed ASSERT leaves only this helper, not the test that called it; the test then runs on
    // with an incomplete archive.
    ASSERT_EQ(archive_write_set_options(writing, "zip:compression=deflate"), ARCHIVE_OK);
    if (encrypted) {
        ASSERT_EQ(archive_write_set_options(writing, "zip:encryption=zipcrypt"), ARCHIVE_OK)
            << archive_error_string(writing);
        ASSERT_EQ(archive_write_set_passphrase(writing, "secret"), ARCHIVE_OK);
    }
    ASSERT_EQ(archive_write_open_filename(writing, path.c_str()), ARCHIVE_OK);
    for (const Member& member : members) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, member.name.c_str());
        if (member.linkTarget != nullptr) {
            archive_entry_set_filetype(entry, AE_IFLNK);
            archive_entry_set_symlink(entry, member.linkTarget);
            archive_entry_set_perm(entry, 0777);
        } else {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            // The size goes into the entry before its header is written, because libarchive
            // accepts no more data than the header announced.
            archive_entry_set_size(entry, static_cast<la_int64_t>(member.content.size()));
        }
        EXPECT_EQ(archive_write_header(writing, entry), ARCHIVE_OK) << archive_error_string(writing);
        if (!member.content.empty()) archive_write_data(writing, member.content.data(), member.content.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, so the file can be read as a whole archive only
    // after this.
    archive_write_close(writing);
    archive_write_free(writing);
}

// An STL without facets, 19 bytes long. The expected message about declared.zip names that length,
// so a change here has to be made there too.
const std::string kStl = "solid s\nendsolid s\n";

class ArchiveImport : public SqliteCatalogueTest {
protected:
    // The kinds are set outside the fixture and outlive it, so the destructor empties them again
    // for the tests that follow in the same process.
    ArchiveImport() { setArchiveKinds({u".zip"}); }
    ~ArchiveImport() override { setArchiveKinds({}); }

    fs::path tree() const { return dir.path() / "library"; }

    // Runs a whole import over tree() with a fresh counter and returns what it printed. The
    // capture is stopped before its texts are read.
    Console importTree() {
        ConsoleCapture console;
        std::atomic<std::int32_t> counter{0};
        RunSTLGrab().run(utf8ToWide(tree().string()), calls, counter);
        console.stop();
        return {console.out, console.err};
    }

    // name -> location of every catalogued file.
    std::map<std::string, std::string> catalogued() {
        // Keyed by name, so two files of the same name would show as one. The tests therefore give
        // their files distinct names, and the map hands them back sorted.
        std::map<std::string, std::string> found;
        for (const auto& row : files()) found[row[1]] = row[2];
        return found;
    }
};

TEST_F(ArchiveImport, MembersAreFilesTaggedWithTheArchivesFoldersAndName) {
    // Four kinds of member in one archive: a model in a folder, a file that is no model, a model
    // with an upper-case extension at the top, and an archive inside the archive. Only the two
    // models may be catalogued; sail.stl must not appear, as nested archives are not opened.
    writeZip(tree() / "Boats" / "Benchy.zip", {{"files/hull.stl", kStl},
                                               {"files/notes.pdf", "%PDF"},
                                               {"deck.OBJ", "v 0 0 0\n"},
                                               {"extras/inner.zip", storedZip({{"sail.stl", kStl}})}});
    writeFile(tree() / "Boats" / "loose.stl", kStl);

    const Console console = importTree();

    EXPECT_EQ(console.err, "");
    const std::string archive = (tree() / "Boats" / "Benchy.zip").string();
    EXPECT_EQ(catalogued(),
              (std::map<std::string, std::string>{{"hull.stl", archive + "/files/hull.stl"},
                                                  {"deck.OBJ", archive + "/deck.OBJ"},
                                                  {"loose.stl", (tree() / "Boats" / "loose.stl").string()}}));
    const std::vector<std::string> hullTags = calls.getTagsForFile(archive + "/files/hull.stl");
    // Guards the end() - 4 below. The tags before the last four come from the folders above
    // "library", which depend on where the temporary directory lies, so only the tail is compared.
    ASSERT_GE(hullTags.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(hullTags.end() - 4, hullTags.end()),
              (std::vector<std::string>{"library", "Boats", "Benchy", "files"}));
    const std::vector<std::string> names = tagNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Benchy.zip"), 0);

    // A second import finds every member catalogued already.
    const Console again = importTree();
    // The notice goes to the error stream even though nothing failed. The count of 3 shows that
    // members are recognised by their location inside the archive, just as the loose file is by
    // its path.
    EXPECT_NE(again.err.find("All files are either invalid or already exist in the database."), std::string::npos);
    EXPECT_EQ(files().size(), 3u);
}

TEST_F(ArchiveImport, WithoutTheKeyAnArchiveIsAnOrdinaryFile) {
    // Undoes what the fixture's constructor set. The zip is then neither opened nor catalogued,
    // and its name gives no tag.
    setArchiveKinds({});
    writeZip(tree() / "Benchy.zip", {{"hull.stl", kStl}});
    writeFile(tree() / "loose.stl", kStl);

    importTree();

    EXPECT_EQ(catalogued(), (std::map<std::string, std::string>{{"loose.stl", (tree() / "loose.stl").string()}}));
    const std::vector<std::string> names = tagNames();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Benchy"), 0);
}

TEST_F(ArchiveImport, BadArchivesAndMembersAreReportedAndSkippedTheRestGoesOn) {
    const fs::path bad = tree() / "bad";
    // Each archive also holds a good member where that can show the archive was kept.
    writeZip(bad / "names.zip", {{"good.stl", kStl},
                                 {"../../.bashrc.stl", kStl},
                                 {"/etc/abs.stl", kStl},
                                 {"C:/drive.stl", kStl},
                                 {"..\\back.stl", kStl},
                                 {"a/../../up.stl", kStl}});
    writeZip(bad / "link.zip", {{"kept.stl", kStl}, {"link.stl", "", "/etc/passwd"}});
    writeZip(bad / "locked.zip", {{"locked.stl", kStl}}, true);
    // The length 8 is given because the name holds a NUL: "nul", the NUL and ".stl" make 3 + 1 + 4
    // bytes. Without it the string would end at "nul". The neighbour shows that such a name costs
    // the whole archive, not just the one member.
    writeFile(bad / "nul.zip", storedZip({{std::string("nul\0.stl", 8), kStl}, {"nul-neighbour.stl", kStl}}));
    ZipEntry declared4GiB = storedEntry("huge.stl", kStl);
    // 4 << 30 is 4294967296 bytes, declared for a member of 19. A hundred times 19 is 1900, so the
    // declared size alone is enough to refuse the archive.
    declared4GiB.zip64Unpacked = std::uint64_t{4} << 30;
    writeFile(bad / "declared.zip", zipArchive({declared4GiB, storedEntry("huge-neighbour.stl", kStl)}));
    // 8 << 20 is 8388608 zero bytes. Deflate shrinks such a run by far more than the 100 times
    // allowed, so here the real data breaks the limit and not a false declaration.
    writeZip(bad / "bomb.zip", {{"bomb.stl", std::string(std::size_t{8} << 20, '\0')}});
    writeZip(bad / "whole.zip", {{"cut1.stl", kStl}, {"cut2.stl", kStl}});
    const std::string whole = readFile(bad / "whole.zip");
    // A zip's end record takes 22 bytes when it has no comment, so cutting 30 removes it and the
    // last 8 bytes of the central directory before it.
    writeFile(bad / "truncated.zip", whole.substr(0, whole.size() - 30));
    // The uncut archive has to go before the import, or cut1.stl and cut2.stl would be catalogued
    // from it.
    fs::remove(bad / "whole.zip");
    writeFile(bad / "text.zip", "not an archive at all");
    writeFile(tree() / "after.stl", kStl);

    const Console console = importTree();

    const std::string in = bad.string() + "/";
    // Each line is looked up on its own, so the order in which the folder is walked does not
    // matter. The absolute name is expected without its leading slash, yet still refused.
    for (const std::string& line : {
             "skipped: unsafe name in archive: " + in + "names.zip: ../../.bashrc.stl",
             "skipped: unsafe name in archive: " + in + "names.zip: etc/abs.stl",
             "skipped: unsafe name in archive: " + in + "names.zip: C:/drive.stl",
             // The zip reader spells a backslash as the separator it means.
             "skipped: unsafe name in archive: " + in + "names.zip: ../back.stl",
             "skipped: unsafe name in archive: " + in + "names.zip: a/../../up.stl",
             "skipped: link in archive: " + in + "link.zip: link.stl",
             "skipped: encrypted member in archive: " + in + "locked.zip: locked.stl",
             "skipped: ZIP archive entry name holds a NUL byte after \"nul\": " + in + "nul.zip",
             "skipped: ZIP archive entry huge.stl unpacks 19 bytes to 4294967296, more than 100 times as many: " + in +
                 "declared.zip",
         })
        EXPECT_NE(console.err.find(line + "\n"), std::string::npos) << line << "\n" << console.err;
    // Only the start is compared, because the packed size in the rest of the message depends on
    // the compressor.
    EXPECT_NE(console.err.find("skipped: ZIP archive entry bomb.stl unpacks "), std::string::npos) << console.err;
    for (const char* damaged : {"truncated.zip", "text.zip"})
        EXPECT_NE(console.err.find("skipped: damaged archive ("), std::string::npos) << damaged << console.err;
    // The reader's own words stand between the opening of the message and the path, so the two
    // ends are matched apart. The line break makes sure that the path ends the line.
    EXPECT_NE(console.err.find(in + "truncated.zip\n"), std::string::npos) << console.err;
    EXPECT_NE(console.err.find(in + "text.zip\n"), std::string::npos) << console.err;

    std::vector<std::string> names;
    for (const auto& [name, location] : catalogued()) names.push_back(name);
    // good.stl and kept.stl come from archives with bad members, so an unsafe name or a link costs
    // only that member. No neighbour from nul.zip, declared.zip or bomb.zip is here, as those are
    // refused whole. The map has already sorted the names.
    EXPECT_EQ(names, (std::vector<std::string>{"after.stl", "good.stl", "kept.stl"}));
}

TEST_F(ArchiveImport, WhatWasSkippedIsSaidInTheWindowToo) {
    writeZip(tree() / "Mixed.zip", {{"good.stl", kStl}, {"../evil.stl", kStl}});
    TestPrompts answers;
    // Declared after answers, so it is destroyed first and the replacement ends while answers
    // still exists.
    PromptsReplaced replaced(answers);
    Session one;
    ConsoleCapture quiet;
    // The session opens a new catalogue of its own, apart from the one the fixture's other tests
    // import into.
    ASSERT_TRUE(one.openCatalogueFile((dir.path() / "window.db").string(), true));

    EXPECT_EQ(one.importFolder(tree().string()), kImportStored);

    // Asserted, not just expected, since the next line reads the first alert. One alert gathers
    // what was skipped, and a single item gets the singular "1 item was".
    ASSERT_EQ(answers.alerts.size(), 1u);
    EXPECT_EQ(answers.alerts[0], "1 item was skipped while looking into archives:\nskipped: unsafe name in archive: " +
                                     (tree() / "Mixed.zip").string() + ": ../evil.stl");
    EXPECT_EQ(one.catalogue().getAllFiles().size(), 1u);
}

TEST(ArchiveKinds, KindsThisBuildReadsAreKeptOthersReported) {
    ConsoleCapture console;
    // Case and a leading dot make no difference and repeats collapse, so three spellings give one
    // kind. The double space before rar yields no empty kind.
    EXPECT_EQ(archiveKindsFrom("zip ZIP .zip 7z  rar"), std::vector<std::u16string>{u".zip"});
    EXPECT_EQ(archiveKindsFrom(""), std::vector<std::u16string>{});
    console.stop();
    // The capture covers both calls, so this also shows that an empty setting prints nothing.
    EXPECT_EQ(console.err,
              "Ignoring archive kind \"7z\" in config.ini [Library]: this build looks into zip archives only\n"
              "Ignoring archive kind \"rar\" in config.ini [Library]: this build looks into zip archives only\n");
}

TEST(ArchiveMemberNames, UnsafeNames) {
    // A ".." counts as a whole path part wherever it stands, with either slash as the separator. A
    // leading backslash, a drive letter and an empty name are refused as well.
    for (const char* name : {"..", "../x.stl", "a/../x.stl", "a/..", "..\\x.stl", "\\x.stl", "C:x.stl", "c:/x.stl", ""})
        EXPECT_TRUE(isUnsafeMemberName(name, false)) << name;
    // The same name passes below with false: the archive's own mark of an absolute path is enough
    // to refuse it.
    EXPECT_TRUE(isUnsafeMemberName("x.stl", true));
    // Dots that are only part of a longer name are harmless, and "3:" is no drive because a digit
    // is no drive letter.
    for (const char* name : {"x.stl", "a/b/x.stl", "..x.stl", "a..b/x.stl", "x.stl..", "3:x.stl"})
        EXPECT_FALSE(isUnsafeMemberName(name, false)) << name;
}

TEST_F(ArchiveImport, CheckLibraryLooksMembersUpInTheirArchiveAndAGoneArchiveMakesThemMissing) {
    writeZip(tree() / "Boats" / "Benchy.zip", {{"files/hull.stl", kStl}, {"deck.stl", kStl}});
    writeZip(tree() / "Boats" / "Other.zip", {{"mast.stl", kStl}});
    writeFile(tree() / "Boats" / "keep.txt", "the folder stays");
    importTree();
    const std::string benchy = (tree() / "Boats" / "Benchy.zip").string();
    // The prefix ends where the archive's path ends, so the length splits a location into the
    // archive and the member. A path on which no regular file lies gives nothing.
    EXPECT_EQ(regularFilePrefixLength(benchy + "/files/hull.stl"), benchy.size());
    EXPECT_EQ(regularFilePrefixLength(tree().string() + "/Boats/none.stl"), std::nullopt);

    fs::remove(tree() / "Boats" / "Other.zip");
    // A member the changed archive no longer holds is missing too.
    writeZip(tree() / "Boats" / "Benchy.zip", {{"files/hull.stl", kStl}});
    const auto catalogue = calls.getCataloguedFiles();
    ASSERT_TRUE(catalogue);
    const LibraryCheck check = checkLibrary(*catalogue);

    std::map<std::string, bool> missing;  // name -> gone with its archive
    for (const CheckedFile& row : check.missing) missing[row.file.entry.fileName] = row.belowAbsentFolder;
    // deck.stl is missing from an archive that is still there, hence false; mast.stl went together
    // with Other.zip, hence true. hull.stl was found, so it is not listed.
    EXPECT_EQ(missing, (std::map<std::string, bool>{{"deck.stl", false}, {"mast.stl", true}}));
    EXPECT_TRUE(check.unchecked.empty());
    ASSERT_EQ(check.absentFolders.size(), 1u);
    // The archive itself is reported as the absent folder, not the folder "Boats" that held it.
    EXPECT_EQ(check.absentFolders[0].folder, (tree() / "Boats" / "Other.zip").string());
}

}  // namespace

namespace {

// An OBJ takes its companions along; the folder goes when the program ends.
TEST(UnpackedMembers, AnObjTakesWhatLiesBesideItAndAllIsGoneWhenTheProgramEnds) {
    TempDir dir;
    const std::string archive = dir.str("Ship.zip");
    writeFile(archive, storedZip({{"top.stl", kStl},
                                  {"model/ship.obj", "mtllib ship.mtl\n"},
                                  {"model/ship.mtl", "map_Kd tex/hull.png\n"},
                                  {"model/tex/hull.png", "png"},
                                  {"model/../../escape.txt", "never"}}));
    std::string errorText;
    EXPECT_EQ(pathForProgram(archive, errorText), archive);  // a file is handed over as it is
    // The statement of EXPECT_EXIT runs in a child process, whose variables are lost to this one.
    // The child therefore leaves the folder's path in a file.
    const std::string record = dir.str("unpacked");
    // std::exit in the child runs the destructors of static objects, which is what removes the
    // folder. Cutting "ship.obj" off the returned path leaves the unpacked "model/" folder, where
    // the material and the texture must lie. top.stl is outside "model/" in the archive and so is
    // not taken. The name of escape.txt does begin with "model/", but its ".." parts make it a
    // refused companion, which must not fail the open.
    EXPECT_EXIT(
        {
            const std::optional<std::string> path = pathForProgram(archive + "/model/ship.obj", errorText);
            const std::string base = path ? path->substr(0, path->size() - std::string("ship.obj").size()) : "";
            const bool beside = path && readFile(base + "ship.mtl") == "map_Kd tex/hull.png\n" &&
                                readFile(base + "tex/hull.png") == "png" && !fs::exists(base + "../top.stl");
            writeFile(record, unpackedMembersFolder());
            std::exit(beside && !fs::exists(unpackedMembersFolder() + "/escape.txt") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    const std::string folder = readFile(record);
    // An empty path would not exist either, so without this the last check could pass though
    // nothing had been unpacked.
    ASSERT_FALSE(folder.empty());
    EXPECT_FALSE(fs::exists(folder));
}

}  // namespace
