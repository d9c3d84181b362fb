/*
 * Checks how file and tag lists are ordered and filtered, how folders turn into tags, how the
 * config file sets these choices, and what tag edits say and do to a selection. Most tests walk a
 * table of inputs and expected results. The sorting test goes through a Session, whose
 * showAllFiles reorders the list in place once sorting is on. The settings test goes through a
 * file, which readListSettings turns into a ListModel and a DatabaseCalls, with complaints on
 * standard error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "TestSupport.h"
#include "app/MainWindow.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/FolderTagging.h"
#include "session/ListOptions.h"
#include "session/Session.h"
#include "session/TagUndo.h"

namespace {

using Names = std::vector<std::string>;

class ListOptionsTest : public testing::Test {
protected:
};

// Gives every name a location under /m/, so that a test can see whether name and location move
// together; the files need not exist.
std::vector<FileEntry> entries(const Names& names) {
    std::vector<FileEntry> files;
    for (const auto& name : names) files.push_back({name, "/m/" + name});
    return files;
}

Names namesOf(const std::vector<FileEntry>& files) {
    Names names;
    for (const auto& file : files) names.push_back(file.fileName);
    return names;
}

}  // namespace

TEST_F(ListOptionsTest, NaturalOrderTakesNumbersByValueAndIgnoresCase) {
    // Each row: the names in the order they must sort to.
    const std::vector<Names> orders = {
        {"part1.stl", "part2.stl", "part10.stl", "part100.stl"},
        {"Part2", "part10"},            // case does not decide before the number
        {"apple", "Banana", "cherry"},  // nor before a letter
        {"a007", "a7b", "a8"},          // leading zeros: 007 == 7, then what follows
        {"x", "x1", "xa"},              // a shorter name first
        {"zebra", "\xC3\x84pfel"},      // Äpfel: letters beyond ASCII after it
        {"\xC3\xA9"
         "clair 2",
         "\xC3\x89"
         "clair 10"},                                                      // éclair / Éclair fold together
        {"\xD0\x91\xD0\xB5\xD1\x82\xD0\xB0", "\xD0\xB2\xD0\xB8\xD0\xBA"},  // Бета before вик (Cyrillic folded)
        {"bad\xFF", "bad\xFFz"},                                           // a stray byte compares as itself
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(testing::PrintToString(order));
        // Neighbours are compared both ways, so a comparison that calls them equal fails as well.
        // For part2 and part10 the numbers decide, 2 before 10, although as text '1' comes before
        // '2'.
        for (std::size_t k = 1; k < order.size(); ++k) {
            EXPECT_TRUE(naturalLess(order[k - 1], order[k]));
            EXPECT_FALSE(naturalLess(order[k], order[k - 1]));
        }
    }
    // Names equal but for case still have one fixed order.
    EXPECT_NE(naturalLess(std::string("Cube"), std::string("cube")),
              naturalLess(std::string("cube"), std::string("Cube")));
}

TEST_F(ListOptionsTest, ListsMoveOnlyWhenSortingIsOn) {
    Session one;
    // A reference into the session's own list, so the checks below see the order that showAllFiles
    // leaves there.
    std::vector<FileEntry>& files = one.list.allFiles;
    files = entries({"part10.stl", "Part2.stl", "part1.stl"});
    one.showAllFiles();
    EXPECT_EQ(namesOf(files), (Names{"part10.stl", "Part2.stl", "part1.stl"}));  // catalogue order
    // The same call now sorts: 1, 2, 10 by value, with the capital P of Part2 making no
    // difference.
    one.list.sortFiles = true;
    one.showAllFiles();
    EXPECT_EQ(namesOf(files), (Names{"part1.stl", "Part2.stl", "part10.stl"}));
    EXPECT_EQ(files[1].fileLocation, "/m/Part2.stl");  // each entry keeps its location

    // orderTags takes no switch and follows the same natural order: A before b whatever the case,
    // and a9 before a10.
    std::vector<std::u16string> tags{u"b", u"A", u"a10", u"a9"};
    orderTags(tags);
    EXPECT_EQ(tags, (std::vector<std::u16string>{u"A", u"a9", u"a10", u"b"}));
}

// The last part of a location is the file's name and is not searched: "mustang" misses
// mustang.stl, while "ford" finds the folder Ford. Both '/' and '\\' separate folders. The
// patterns are in lower case already; it is the location whose case must be folded. An empty
// pattern matches.
TEST_F(ListOptionsTest, FolderFilterLooksAtTheFoldersOfALocationOnly) {
    const struct {
        const char* location;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"/lib/Cars/Ford/mustang.stl", "ford", true},
        {"/lib/Cars/Ford/mustang.stl", "mustang", false},
        {"C:\\lib\\Ford\\x.stl", "ford", true},
        {"/lib/x/ford.stl", "ford", false},
        {"nofolder.stl", "a", false},
        {"/lib/x.stl", "", true},
        {"/lib/x.stl", "longer than the folder", false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.location) + " ~ " + row.pattern);
        EXPECT_EQ(folderContainsFolded(row.location, row.pattern), row.matches);
    }
}

// The chosen folder gives the first tag and the folders above it give none: for
// /home/me/Downloads/models the tags begin with models, not home. A separator at the end of the
// chosen folder changes nothing. The root has no name, so below it the tags begin with the next
// folder.
TEST_F(ListOptionsTest, ChosenFolderFormTagsFromTheChosenFolderDown) {
    // Both forms are spelled out instead of being asked of the platform, so the Windows rows run
    // on every system.
    const platform::PathForm posix{u"", u'/'};
    const platform::PathForm windows{u"\\\\?\\", u'\\'};
    const struct {
        std::u16string top;
        platform::PathForm form;
        std::u16string file;
        std::vector<std::u16string> tags;
    } cases[] = {
        {u"/home/me/Downloads/models",
         posix,
         u"/home/me/Downloads/models/Cars/Ford/x.stl",
         {u"models", u"Cars", u"Ford"}},
        {u"/home/me/Downloads/models/", posix, u"/home/me/Downloads/models/x.stl", {u"models"}},
        {u"/models", posix, u"/models/a/x.stl", {u"models", u"a"}},
        {u"/", posix, u"/a/x.stl", {u"a"}},
        {u"\\\\?\\C:\\Users\\me\\models", windows, u"\\\\?\\C:\\Users\\me\\models\\Cars\\x.stl", {u"models", u"Cars"}},
        {u"\\\\?\\C:\\", windows, u"\\\\?\\C:\\Cars\\x.stl", {u"C:", u"Cars"}},  // a drive keeps its name
    };
    for (const auto& row : cases) {
        // Copying unit by unit into a narrow string is enough here, as the rows hold only ASCII.
        SCOPED_TRACE(std::string(row.top.begin(), row.top.end()));
        EXPECT_EQ(folderTagsOf(row.file, chosenFolderForm(row.top, row.form)), row.tags);
    }
}

TEST_F(ListOptionsTest, ConfigKeysSetTheListsAndAbsentKeysKeepTheirDefaults) {
    TempDir dir;
    // Each call starts from a new ListModel and a new DatabaseCalls, so a key the text leaves out
    // shows its default and nothing carries over from the call before. The messages replace
    // whatever err held.
    const auto settingsOf = [&](const std::string& text, std::string& err) {
        ListModel options;
        // The unnamed stream is closed at the end of this statement, so the text is in the file
        // before readListSettings opens it.
        std::ofstream(dir.str("config.ini")) << text;
        DatabaseCalls calls;
        ConsoleCapture console;
        readListSettings(dir.str("config.ini"), options, calls);
        console.stop();
        err = console.err;
        return std::make_pair(options, calls.folderTagsFromChosen);
    };
    std::string err;
    auto [none, noneChosen] = settingsOf("[Window]\nwidth = 900\n", err);
    EXPECT_EQ(none.tagMatch, TagMatch::Any);
    EXPECT_FALSE(none.sortFiles || none.sortTags || none.filterFolders || noneChosen);
    EXPECT_EQ(err, "");

    auto [all, chosen] = settingsOf(
        "[View]\nmatch = all\nsort_files = on\nsort_tags = on\nfilter_folders = on\n[Library]\nfolder_tags = chosen\n",
        err);
    EXPECT_EQ(all.tagMatch, TagMatch::All);
    EXPECT_TRUE(all.sortFiles && all.sortTags && all.filterFolders && chosen);

    // A word outside the two allowed ones leaves the default in force and costs one message,
    // naming the key, the word and the value used instead. Keys that are merely absent, here
    // sort_files and filter_folders, give no message.
    auto [bad, badChosen] = settingsOf("[View]\nmatch = every\nsort_tags = yes\n[Library]\nfolder_tags = top\n", err);
    EXPECT_EQ(bad.tagMatch, TagMatch::Any);
    EXPECT_FALSE(bad.sortTags || badChosen);
    EXPECT_EQ(err,
              "Ignoring match = \"every\" in config.ini: not any or all; using any\n"
              "Ignoring sort_tags = \"yes\" in config.ini: not on or off; using off\n"
              "Ignoring folder_tags = \"top\" in config.ini: not path or chosen; using path\n");
}

// Each count picks its own singular or plural, and the verb follows: "1 file carries it".
TEST(TagUndoWords, LabelsAndQuestionsNameTheChangeWithItsCounts) {
    EXPECT_EQ(addTagsLabel(2, 5), "Add Tags (2 tags on 5 files)");
    EXPECT_EQ(removeTagsLabel(1, 1), "Remove Tags (1 tag from 1 file)");
    EXPECT_EQ(renameLabel("Frod", "Ford"), "Rename \"Frod\" to \"Ford\"");
    EXPECT_EQ(mergeQuestion("Frod", 3, "Ford", 41), "Merge \"Frod\" (3 files) into \"Ford\" (41 files)?");
    EXPECT_EQ(deleteQuestion("x", 1), "Delete the tag \"x\"? 1 file carries it.");
    EXPECT_EQ(tagCountLine({"Ford", 3}, 5), "Ford \u2014 3 of 5 files");
    TagUndo undo;
    EXPECT_EQ(undo.menuLabel(), "Undo");
    EXPECT_FALSE(undo.available());
    // The menu shows "Undo" followed by the label recorded with the change, and the bare word as
    // long as nothing is recorded.
    undo.record(TagChange{TagChange::Kind::Delete}, deleteLabel("x"));
    EXPECT_EQ(undo.menuLabel(), "Undo Delete Tag \"x\"");
    undo.forget();
    EXPECT_FALSE(undo.available());
}

// An empty refusal means the name is accepted. Typed text is trimmed before it is judged, so "
// Frod " counts as unchanged and " \t " as empty.
TEST(TagUndoWords, RenameRefusalsGiveTheReason) {
    const struct {
        std::string typed;
        std::string refusal;
    } cases[] = {
        {"Ford, Cars", "A tag name cannot hold a comma: Add Tags would read it as two tags."},
        {" \t ", "A tag needs a name: the new name is empty or only blanks."},
        {"  Frod ", "The new name is the tag's name already."},
        {"frod", ""},  // tags are case-sensitive: another name
        {std::string(10000, 'x'), ""},
    };
    for (const auto& row : cases) {
        // Cut short because one row holds a name of 10000 characters.
        SCOPED_TRACE(row.typed.substr(0, 20));
        EXPECT_EQ(renameRefusal("Frod", trimTagName(row.typed)), row.refusal);
    }
}

TEST(TagSelection, RenameKeepsThePlaceAndAMergeIntoASelectedTagLeavesOne) {
    std::vector<std::string> selected{"Cars", "Frod", "Red"};
    renameInSelection(selected, "Frod", "Ford");
    EXPECT_EQ(selected, (Names{"Cars", "Ford", "Red"}));
    // Cars is selected already, so the renamed entry is dropped instead of standing there twice,
    // and the first Cars keeps its place.
    renameInSelection(selected, "Red", "Cars");
    EXPECT_EQ(selected, (Names{"Cars", "Ford"}));
    // A tag that is not selected changes nothing, even when the new name is.
    renameInSelection(selected, "absent", "Cars");
    EXPECT_EQ(selected, (Names{"Cars", "Ford"}));
}
