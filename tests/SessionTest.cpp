// The session's operations without a window: what the lists hold after each
// step, what is asked and alerted, what the catalogue stores.
#include "GuiTestSupport.h"  // the catalogue made with plain SQL; no display is opened
#include "PromptsSupport.h"
#include "TestSupport.h"

#include <fstream>

#include "core/TextConversion.h"
#include "session/Session.h"

using namespace guitest;

namespace {

using Names = std::vector<std::string>;

// The tests work on the shared object that session() returns, so it is reset both before and after
// a test: selections, list options or an open catalogue would otherwise leak into the next one.
// Prompts are answered by prompts_, whose callbacks a test sets and whose alerts it reads back.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        session().reset();
        // Test name and process id together keep test programs that run at the same time out of
        // one another's folders.
        folder = std::filesystem::temp_directory_path() /
                 ("dravenmoss-session-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + std::to_string(::getpid()));
        // Process ids are reused, so a folder from an interrupted run may still be here with an
        // old catalogue.db in it.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // The session is reset before the folder goes, so that the catalogue it has open does not
        // lie in a folder being deleted.
        session().reset();
        std::filesystem::remove_all(folder);
    }
    // Opens a catalogue made of content as "Select Database" does.
    std::string open(const CatalogueContent& content) {
        const std::string path = (folder / "catalogue.db").string();
        createCatalogue(path, content);
        // The path is captured by value because this callback stays in prompts_ after open() has
        // returned. A test that later lets the user choose another file replaces it.
        prompts_.onChooseFile = [path](const FileRequest&) { return std::optional<std::string>(path); };
        ConsoleCapture quiet;
        EXPECT_EQ(session().chooseCatalogueFile(), std::optional<std::string>(path));
        // Choosing and reading are two steps: chooseCatalogueFile() returns the path, and this
        // call fills the lists and sets the name to display. Tests that check only the choice
        // leave it out.
        session().readOpenedCatalogue("catalogue.db");
        return path;
    }
    Names shown() const { return names(session().list.shownFiles()); }

    std::filesystem::path folder;
    TestPrompts prompts_;
    // Declared after prompts_ so that it is destroyed first, while the prompts it put in place
    // still exist.
    PromptsReplaced answered{prompts_};
};

// a: red; b: red, blue; c: blue; d: Red. The filter's names differ in case and letters beyond ASCII.
const CatalogueContent kTagged{
    {{"a.stl", "/m/a.stl"}, {"b.stl", "/m/b.stl"}, {"c.stl", "/m/c.stl"}, {"d.stl", "/m/d.stl"}},
    {"red", "blue", "Red", "gr\xC3\xBCn", "GR\xC3\x9CN"},
    {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {4, 3}}};
// The number pairs are file and tag, both counted from 1 in the order written: {6, 1} gives
// sphere.obj the tag "round", and both cube files are "boxy". The names beginning with an umlaut
// are split into two literals because the b and e of "ber" are hex digits and would be taken into
// the escape before them.
const CatalogueContent kNamed{{{"Cube.STL", "/models/cubes/Cube.STL"},
                               {"cube.stl", "/models/cubes/cube.stl"},
                               {"\xC3\x9C"
                                "ber.stl",
                                "/models/u/\xC3\x9C"
                                "ber.stl"},  // Über.stl
                               {"\xC3\xBC"
                                "ber.stl",
                                "/models/u/\xC3\xBC"
                                "ber.stl"},  // über.stl
                               {"two words.obj", "/models/two words.obj"},
                               {"sphere.obj", "/models/sphere.obj"}},
                              {"round", "boxy"},
                              {{1, 2}, {2, 2}, {6, 1}}};

// The five tags include "red" and "Red" as separate entries and also the two that no file carries,
// so the tag list is not derived from the files shown.
TEST_F(SessionTest, OpeningReadsBothListsWholeAndShowsAllFiles) {
    open(kTagged);
    EXPECT_TRUE(session().databaseSelected);
    EXPECT_EQ(session().databaseName, "catalogue.db");
    EXPECT_EQ(shown(), (Names{"a.stl", "b.stl", "c.stl", "d.stl"}));
    EXPECT_EQ(session().list.shown, ShownList::All);
    EXPECT_EQ(session().list.allTags.size(), 5u);
}

// The chosen name has no extension, and the session adds ".db" before it looks for or creates the
// file. Answer 0 is the Cancel button and must leave nothing on disk; answer 1 creates the
// catalogue. The callbacks capture by reference, so changing the answer between the two calls is
// enough.
TEST_F(SessionTest, AMissingFileBecomesANewCatalogueOnlyWhenTheUserAgrees) {
    const std::string chosen = (folder / "new").string();
    prompts_.onChooseFile = [&](const FileRequest& request) {
        EXPECT_EQ(request.title, "Open or Create Database");
        EXPECT_TRUE(request.mayCreate);
        return std::optional<std::string>(chosen);
    };
    Names questions;
    int answer = 0;
    prompts_.onQuestion = [&](const std::string& text, const std::string& b0, const std::string& b1,
                              const std::string&) {
        questions.push_back(text + "|" + b0 + "|" + b1);
        return answer;
    };
    EXPECT_EQ(session().chooseCatalogueFile(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(chosen + ".db"));
    answer = 1;
    ConsoleCapture quiet;
    EXPECT_EQ(session().chooseCatalogueFile(), std::optional<std::string>(chosen + ".db"));
    EXPECT_TRUE(std::filesystem::exists(chosen + ".db"));
    // Two equal entries, one for each call: the refusal is not remembered, and the second attempt
    // asks again.
    EXPECT_EQ(questions, Names(2, "File does not exist. Create new database?|Cancel|Create"));
}

// A failed choice must not disturb the open catalogue. The path alone would not show that, so the
// four files are also read through the catalogue object, which fails if the connection was closed
// or replaced on the way.
TEST_F(SessionTest, AFileThatIsNoCatalogueIsAlertedAndTheOneInUseKept) {
    const std::string path = open(kTagged);
    const std::string junk = (folder / "junk.db").string();
    writeFile(junk, "not a database at all, but long enough to be read as one");
    prompts_.onChooseFile = [&](const FileRequest&) { return std::optional<std::string>(junk); };
    ConsoleCapture quiet;
    EXPECT_EQ(session().chooseCatalogueFile(), std::nullopt);
    ASSERT_EQ(prompts_.alerts.size(), 1u);
    EXPECT_EQ(session().databasePath, path);
    EXPECT_EQ(session().catalogue().getAllFiles().size(), 4u);
}

// The cases run one after another on the same session, which also shows that a filter starts from
// the whole list and not from the last result: "cUbE.s" leaves two files, yet "STL" straight after
// it finds four.
TEST_F(SessionTest, FileFilterMatchesNameSubstringIgnoringAsciiCaseOnly) {
    open(kNamed);
    struct Case {
        const char* pattern;
        Names expected;
    };
    const Case cases[] = {
        {"CUBE", {"Cube.STL", "cube.stl"}},
        {"cUbE.s", {"Cube.STL", "cube.stl"}},
        {"STL",
         {"Cube.STL", "cube.stl",
          "\xC3\x9C"
          "ber.stl",
          "\xC3\xBC"
          "ber.stl"}},
        {"\xC3\xBC",
         {"\xC3\xBC"
          "ber.stl"}},  // ü finds only ü
        {"\xC3\x9C",
         {"\xC3\x9C"
          "ber.stl"}},  // Ü finds only Ü
        {" ", {"two words.obj"}},
        {"cubes", {}},  // a folder on the path is not searched
        {"sphere.obj.", {}},
        {"a pattern longer than every name here", {}},
    };
    for (const Case& c : cases) {
        // A line is marked as chosen before each filter; without it the check for an empty record
        // at the end of the loop would pass whatever the filter did.
        session().list.chosenLines = {1};
        ASSERT_TRUE(session().filterFiles(c.pattern)) << c.pattern;
        EXPECT_EQ(session().list.shown, ShownList::Filtered) << c.pattern;
        EXPECT_EQ(shown(), c.expected) << c.pattern;
        EXPECT_TRUE(session().list.chosenLines.empty()) << c.pattern;  // a refill forgets the record
    }
}

// The row is added behind the session's back. Filtering for "late" searches the six files already
// held and finds nothing, while an empty pattern reads the catalogue again and brings in the
// seventh. With sorting left off, the new row comes last.
TEST_F(SessionTest, OnlyAnEmptyFilterRereadsTheCatalogue) {
    const std::string path = open(kNamed);
    runSql(path, "INSERT INTO Files (FileName, FileLocation) VALUES ('late.stl', '/models/late.stl');");
    ASSERT_TRUE(session().filterFiles("late"));
    EXPECT_TRUE(shown().empty());
    EXPECT_EQ(session().list.allFiles.size(), 6u);
    ASSERT_TRUE(session().filterFiles(""));
    EXPECT_EQ(session().list.allFiles.size(), 7u);
    EXPECT_EQ(shown().back(), "late.stl");
}

// Four names contain "STL", but just the two cube files carry "boxy". The link inserted by plain
// SQL gives file 3, Über.stl, tag 2, and the next filter shows it without an empty filter in
// between, unlike a search with no tag selected. The file spelled with a small ü has no tag and
// stays out.
TEST_F(SessionTest, WithTagsSelectedTheFilterSearchesOnlyTheirFilesAskedAnewEachTime) {
    const std::string path = open(kNamed);
    session().selectTag("boxy");
    ASSERT_TRUE(session().filterFiles("STL"));
    EXPECT_EQ(shown(), (Names{"Cube.STL", "cube.stl"}));
    runSql(path, "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES (3, 2);");
    ASSERT_TRUE(session().filterFiles("stl"));
    EXPECT_EQ(shown(), (Names{"Cube.STL", "cube.stl",
                              "\xC3\x9C"
                              "ber.stl"}));
}

// "red" selected twice is one entry, while "Red" is another, and the order of selection is kept.
// Together they show a and b through "red" and d through "Red"; c has just "blue" and drops out.
TEST_F(SessionTest, SelectedTagsAreKeptOnceByExactNameAndNarrowToAnyOfThem) {
    open(kTagged);
    session().selectTag("red");
    session().selectTag("red");
    session().selectTag("Red");
    EXPECT_EQ(session().list.selectedTags, (Names{"red", "Red"}));
    ASSERT_TRUE(session().filterByTags());
    EXPECT_EQ(shown(), (Names{"a.stl", "b.stl", "d.stl"}));

    session().unselectTag("red");
    session().unselectTag("blue");  // not selected: nothing changes
    EXPECT_EQ(session().list.selectedTags, Names{"Red"});
    ASSERT_TRUE(session().filterByTags());
    EXPECT_EQ(shown(), Names{"d.stl"});
    // "Red" has not been unselected at this point, and still the four files come back: showing all
    // files does not go through the tag filter.
    session().showAllFiles();
    EXPECT_EQ(shown().size(), 4u);
}

// The search covers the whole tag list even with "blue" selected, and it leaves that selection
// alone. Letters beyond ASCII are compared exactly, so the small and the capital ü find different
// tags, although "RED" finds both spellings of red.
TEST_F(SessionTest, TagFilterFoldsAsciiCaseOnlyWhateverIsSelected) {
    open(kTagged);
    session().selectTag("blue");
    struct Case {
        const char* pattern;
        Names expected;
    };
    const Case cases[] = {
        {"", {"red", "blue", "Red", "gr\xC3\xBCn", "GR\xC3\x9CN"}},
        {"RED", {"red", "Red"}},
        {"gr\xC3\xBC", {"gr\xC3\xBCn"}},
        {"GR\xC3\x9C", {"GR\xC3\x9CN"}},
        {"blue and more", {}},
    };
    for (const Case& c : cases) {
        const auto tags = session().tagsMatching(c.pattern);
        ASSERT_TRUE(tags) << c.pattern;
        Names utf8;
        // The matches come as UTF-16 and are turned back into UTF-8 to compare with the names as
        // the catalogue was given them.
        for (const std::u16string& tag : *tags) utf8.push_back(wideToUtf8(tag));
        EXPECT_EQ(utf8, c.expected) << c.pattern;
    }
    EXPECT_EQ(session().list.selectedTags, Names{"blue"});
}

TEST_F(SessionTest, AddTagsStoresOnTheChosenLinesStillShownAndRefusesWithoutTagOrFile) {
    const std::string path = open(kTagged);
    // Lines count from 1, and the locations follow the order of choosing rather than that of the
    // list: 4 gives d.stl, then 2 gives b.stl.
    session().list.chosenLines = {4, 2, 9};  // line 9 is past the list
    EXPECT_EQ(session().list.chosenLocations(), (Names{"/m/d.stl", "/m/b.stl"}));

    ConsoleCapture console;
    // Both refusals come before the successful save, so the captured error text can be compared
    // whole. The same reason reaches the caller in the result and the console as a line.
    const TagsSaved noTag = session().addTags("", session().list.chosenLocations());
    const TagsSaved noFile = session().addTags("green", {});
    EXPECT_FALSE(noTag.saved);
    EXPECT_EQ(noTag.reason, kNoTagEntered);
    EXPECT_FALSE(noFile.saved);
    EXPECT_EQ(noFile.reason, kNoFileChosen);
    EXPECT_EQ(console.err,
              std::string("Failed to save tags: ") + kNoTagEntered + "\nFailed to save tags: " + kNoFileChosen + "\n");

    // The text is split at the comma and the space after it dropped, giving "green" and "big".
    // They are added to what the files carry: d keeps "Red", b keeps "red" and "blue".
    const TagsSaved saved = session().addTags("green, big", session().list.chosenLocations());
    EXPECT_TRUE(saved.saved) << saved.reason;
    EXPECT_EQ(tagsInCatalogue(path, "/m/d.stl"), (Names{"Red", "big", "green"}));
    EXPECT_EQ(tagsInCatalogue(path, "/m/b.stl"), (Names{"big", "blue", "green", "red"}));
}

TEST_F(SessionTest, ListOptionsSortMatchAllAndLookIntoFolders) {
    const CatalogueContent content{{{"part10.stl", "/m/gears/part10.stl"},
                                    {"Part2.stl", "/m/wheels/Part2.stl"},
                                    {"part1.stl", "/m/gears/part1.stl"}},
                                   {"b", "A", "a10"},
                                   {{1, 1}, {1, 2}, {2, 1}, {3, 2}}};
    // Set before opening, since reading the catalogue is what puts the lists in order.
    session().list.sortFiles = session().list.sortTags = true;
    open(content);
    // Digits are compared as numbers and ASCII case is ignored. Plain byte order would put
    // Part2.stl first for its capital and part10.stl last but one place behind part1.stl.
    EXPECT_EQ(shown(), (Names{"part1.stl", "Part2.stl", "part10.stl"}));
    Names tags;
    const auto matching = session().tagsMatching("");
    ASSERT_TRUE(matching);
    for (const std::u16string& tag : *matching) tags.push_back(wideToUtf8(tag));
    EXPECT_EQ(tags, (Names{"A", "a10", "b"}));

    session().selectTag("b");
    session().selectTag("A");
    ASSERT_TRUE(session().filterByTags());
    EXPECT_EQ(shown(), (Names{"part1.stl", "Part2.stl", "part10.stl"}));  // any, in order
    // part10.stl carries "b" and "A", Part2.stl just "b" and part1.stl just "A". Matching any tag
    // therefore shows three files and matching all of them one.
    session().list.tagMatch = TagMatch::All;
    ASSERT_TRUE(session().filterByTags());
    EXPECT_EQ(shown(), Names{"part10.stl"});

    // With tags still selected, the filter would search their files alone. Once none is selected,
    // the match-all setting has no effect on it.
    session().unselectTag("b");
    session().unselectTag("A");
    ASSERT_TRUE(session().filterFiles("gears"));
    EXPECT_EQ(shown(), Names{});  // names only
    // The same word that found no name now matches the folder part of two paths, again whatever
    // its case.
    session().list.filterFolders = true;
    ASSERT_TRUE(session().filterFiles("GEARS"));
    EXPECT_EQ(shown(), (Names{"part1.stl", "part10.stl"}));
}

// The steps build on one another: the merge is refused, made and undone, after which b.stl has
// both tags again, and the removal and deletion below start from that state. Inserting a step in
// the middle changes the counts expected later.
TEST_F(SessionTest, TagEditsAskRecordAndAreUndone) {
    const std::string path = open(kTagged);
    Names asked;
    int answer = 0;
    prompts_.onQuestion = [&](const std::string& text, const std::string&, const std::string& yes, const std::string&) {
        asked.push_back(text + "|" + yes);
        return answer;
    };
    ConsoleCapture quiet;
    // A name another tag has is merged only once the user agrees.
    session().selectTag("red");
    // The new name is trimmed before it is compared, so " blue " meets the existing tag. "red" is
    // on a and b, "blue" on b and c, hence 2 files on either side of the question. Declining
    // changes no tag and records nothing to undo.
    EXPECT_FALSE(session().renameTag("red", " blue "));
    EXPECT_EQ(asked, Names{"Merge \"red\" (2 files) into \"blue\" (2 files)?|Merge"});
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), Names{"red"});
    EXPECT_FALSE(session().tagUndo.available());
    answer = 1;
    ASSERT_TRUE(session().renameTag("red", " blue "));
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), Names{"blue"});
    EXPECT_EQ(session().list.selectedTags, Names{"blue"});   // the tag kept its place in the selection
    EXPECT_EQ(shown(), (Names{"a.stl", "b.stl", "c.stl"}));  // the lists read again under it
    EXPECT_EQ(session().tagUndo.menuLabel(), "Undo Merge \"red\" into \"blue\"");

    ASSERT_TRUE(session().undoTagChange());
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), Names{"red"});
    EXPECT_EQ(tagsInCatalogue(path, "/m/c.stl"), Names{"blue"});
    EXPECT_EQ(session().list.selectedTags, Names{"blue"});  // a merge undone leaves the selection as it is
    EXPECT_FALSE(session().undoTagChange());                // nothing left to undo

    // Called for its effect: it makes b.stl the file whose tags the session holds, which the
    // removal then has to refresh.
    session().tagsOfFile("/m/b.stl");
    ASSERT_TRUE(session().removeTags({"red"}, {"/m/b.stl"}));
    EXPECT_EQ(session().list.tagsOfChosenFile, Names{"blue"});  // the chosen file's tags read again
    // The answer is still 1, so the deletion is confirmed. The count is 2 because the undone merge
    // left "blue" on b and c.
    ASSERT_TRUE(session().deleteTag("blue"));
    EXPECT_EQ(asked.back(), "Delete the tag \"blue\"? 2 files carry it.|Delete");
    EXPECT_EQ(tagsInCatalogue(path, "/m/c.stl"), Names{});

    // Remove Tags offers what the chosen files carry, each with its count.
    const auto counts = session().tagCountsOf({"/m/a.stl", "/m/b.stl", "/m/d.stl"});
    ASSERT_TRUE(counts);
    Names offered;
    for (const TagCount& count : *counts) offered.push_back(count.name + " " + std::to_string(count.files));
    // Sorted here so that the check does not depend on the order the counts come in. b.stl has
    // lost both its tags by now and adds nothing.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (Names{"Red 1", "red 1"}));

    // What cannot be done is alerted and nothing is recorded for it.
    prompts_.alerts.clear();
    // The removal and the deletion above were recorded. Forgetting them first is what lets the
    // check after the four refusals show that those recorded nothing.
    session().tagUndo.forget();
    EXPECT_FALSE(session().tagCountsOf({}));
    EXPECT_FALSE(session().removeTags({}, {"/m/a.stl"}));
    EXPECT_FALSE(session().removeTags({"red"}, {}));
    EXPECT_FALSE(session().renameTag("red", "  "));
    EXPECT_EQ(prompts_.alerts.size(), 4u);
    EXPECT_FALSE(session().tagUndo.available());

    // Another catalogue opened: nothing of this one can be undone there.
    ASSERT_TRUE(session().removeTags({"red"}, {"/m/a.stl"}));
    EXPECT_TRUE(session().tagUndo.available());
    // The same catalogue is read again, and even that drops the record: reading an opened
    // catalogue is enough.
    session().readOpenedCatalogue("catalogue.db");
    EXPECT_FALSE(session().tagUndo.available());
}

TEST_F(SessionTest, PropertiesSayTheFileAndItsTags) {
    const std::string model = (folder / "b.stl").string();
    writeFile(model, "solid b\nendsolid b\n");
    const std::string path = open({{{"b.stl", model}}, {"red", "blue"}, {{1, 1}, {1, 2}}});
    const FileProperties facts = session().propertiesOf({"b.stl", model});
    // The two lines written are 8 and 11 bytes with their line ends.
    EXPECT_EQ(facts.size, "19 bytes");
    EXPECT_EQ(facts.tags, "red, blue");
    EXPECT_NE(facts.modified, "unknown (file not readable)");
    // Large sizes as people read them, the exact count beside.
    std::filesystem::resize_file(model, 12403114);
    EXPECT_EQ(session().propertiesOf({"b.stl", model}).size, "12.4 MB (12,403,114 bytes)");
    // This file is neither on disk nor in the catalogue: size and date say so in words, while the
    // tags are just empty.
    const FileProperties gone = session().propertiesOf({"gone.stl", (folder / "gone.stl").string()});
    EXPECT_EQ(gone.size, "unknown (file not readable)");
    EXPECT_EQ(gone.modified, "unknown (file not readable)");
    EXPECT_EQ(gone.tags, "");
}

// Two kinds of missing file are told apart. gone.stl lies in a folder that exists and holds
// another file, so it counts as missing by itself. far.stl lies below "share", which exists but is
// empty, as the mount point of a disconnected share would be, and is grouped under that folder.
TEST_F(SessionTest, CheckFindsTheGoneFilesGroupsAnAbsentFolderAndRemovesWhatIsAsked) {
    EXPECT_EQ(session().checkCatalogue(), std::nullopt);
    EXPECT_EQ(prompts_.alerts, Names{"Please select or create a database before checking the library."});

    const std::string present = (folder / "present.stl").string();
    writeFile(present, "solid x\n");
    const std::string gone = (folder / "gone.stl").string();
    const std::string away = (folder / "share" / "a" / "far.stl").string();
    std::filesystem::create_directories(folder / "share");  // the share is there, empty
    open({{{"present.stl", present}, {"gone.stl", gone}, {"far.stl", away}}, {"all"}, {{1, 1}, {2, 1}, {3, 1}}});

    ConsoleCapture console;
    const std::optional<LibraryCheck> check = session().checkCatalogue();
    ASSERT_TRUE(check);
    EXPECT_EQ(check->checked, 3u);
    ASSERT_EQ(check->missing.size(), 2u);
    EXPECT_EQ(check->missing[0].file.entry.fileName, "gone.stl");
    EXPECT_FALSE(check->missing[0].belowAbsentFolder);
    EXPECT_TRUE(check->missing[1].belowAbsentFolder);
    ASSERT_EQ(check->absentFolders.size(), 1u);
    // The folder named is the empty "share", not "share/a", which does not exist at all.
    EXPECT_EQ(check->absentFolders[0].folder, (folder / "share").string());
    EXPECT_EQ(summaryText(*check), "2 catalogued files are missing.");
    // Of the two missing files one is below the absent folder, which leaves 1 outside.
    EXPECT_NE(removalQuestion(*check).find("\"Remove Others\" removes only the 1 file outside them."),
              std::string::npos);
    EXPECT_EQ(console.out, "Checked 3 catalogued files: 2 missing, 0 could not be checked.\n" +
                               absentFolderText(check->absentFolders[0]) + "\n");

    // Removal goes by the file's id and takes just what is passed: far.stl stays listed although
    // it is missing too.
    ASSERT_TRUE(session().removeFiles({check->missing[0].file.fileUID}));
    EXPECT_EQ(shown(), (Names{"present.stl", "far.stl"}));
    EXPECT_EQ(session().list.allTags.size(), 1u);  // tags stay
}

TEST_F(SessionTest, TheTestsPromptsStandInFrontUntilTakenAway) {
    TestPrompts other;
    {
        const PromptsReplaced inner(other);
        prompts().alert("to the inner");
    }
    // Put back by hand, so what follows does not depend on what the inner guard leaves in place
    // when its scope ends.
    replacePrompts(&prompts_);
    prompts().alert("to the fixture's");
    EXPECT_EQ(other.alerts, Names{"to the inner"});
    EXPECT_EQ(prompts_.alerts, Names{"to the fixture's"});
    // With no prompts in place a question yields 0, the first button, and a folder choice yields
    // nothing, so code that asks goes on as if the user had declined.
    replacePrompts(nullptr);
    EXPECT_EQ(prompts().question("Unanswered?", "No", "Yes"), 0);
    EXPECT_EQ(prompts().chooseFolder("Any"), std::nullopt);
    // Restores what the fixture set up before its own guard is destroyed.
    replacePrompts(&prompts_);
}

}  // namespace
