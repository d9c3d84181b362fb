/*
 * Drives the tag editing commands through the main window's real widgets, on a small catalogue
 * that the fixture builds afresh for each test. A test selects tags or files with simulated
 * clicks, runs a command or menu callback, then compares the lists on screen with the links read
 * straight from the database file. Questions, typed names and alerts go through the fixture's
 * prompts, which record what was asked and answer from fields the test sets beforehand. Undo is
 * checked from both sides: the menu item's label and active state, and the data it brings back.
 */
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Menu_Bar.H>

#include "GuiTestSupport.h"
#include "ui/AddTagsDialog.h"
#include "session/Session.h"
#include "ui/TagEditCommands.h"
#include "ui/TagLists.h"

using namespace guitest;

namespace {

using Names = std::vector<std::string>;

// Looks at direct children only, in the order they were added, and returns the first whose real
// type is Widget or derives from it. A widget nested in an inner group is not found.
template <typename Widget>
Widget* childOf(Fl_Group* group) {
    for (int i = 0; i < group->children(); ++i)
        if (auto* found = dynamic_cast<Widget*>(group->child(i))) return found;
    return nullptr;
}

// Compares the whole label, so a shortcut mark or an ellipsis in it must be given too. The null
// test comes first because comparing a std::string with a null pointer is undefined.
Fl_Button* buttonOf(Fl_Group* group, const std::string& label) {
    for (int i = 0; i < group->children(); ++i) {
        auto* button = dynamic_cast<Fl_Button*>(group->child(i));
        if (button != nullptr && button->label() != nullptr && label == button->label()) return button;
    }
    return nullptr;
}

// a: Frod, Cars; b: Frod, Ford, Cars; c: Ford; d: none.
class GuiTagEdits : public GuiTest {
protected:
    void SetUp() override {
        // The base goes first: it assigns a fresh TestPrompts, which would wipe handlers installed
        // earlier, and it creates the folder the catalogue is written to.
        GuiTest::SetUp();
        // A test that built and deleted a main window of its own took the menu with it.
        attachUndoMenu(mainWindow().menuBar);
        // Takes the place of the base fixture's question handler, so in these tests questions land
        // in asked and are answered by answer; questions and questionAnswer play no part.
        testPrompts.onQuestion = [this](const std::string& message, const std::string& b0, const std::string& b1,
                                        const std::string&) {
            asked.push_back(message + "|" + b0 + "|" + b1);
            return answer;
        };
        // Shares asked with the questions, so the order of text prompts and questions is kept in
        // one list. The part after the bar is the name offered for editing.
        testPrompts.onText = [this](const std::string& message, const std::string& offered) {
            asked.push_back(message + "|" + offered);
            return typedName;
        };
        testPrompts.onAlert = [this](const std::string& message) { alerts.push_back(message); };
        // Links are (file, tag) pairs counted from 1: {2, 3} puts Cars on b.stl. The returned path
        // lets a test read the file over a connection of its own.
        path =
            openCatalogue({{{"a.stl", "/m/a.stl"}, {"b.stl", "/m/b.stl"}, {"c.stl", "/n/c.stl"}, {"d.stl", "/n/d.stl"}},
                           {"Frod", "Ford", "Cars"},
                           {{1, 1}, {1, 3}, {2, 1}, {2, 2}, {2, 3}, {3, 2}}});
    }
    // FLTK counts the clicks after the first, so 1 means a double click.
    void doubleClickTag(const std::string& tag) { clickTag(tagBrowser, lineOf(tagBrowser, tag), 1); }
    // Found by its callback because the label changes with each change that can be undone. It is
    // looked up afresh on every call, since a pointer into the menu array need not outlive a
    // change to the menu.
    const Fl_Menu_Item* undoItem() {
        Fl_Menu_Bar* bar = mainWindow().menuBar;
        const int index = bar->find_index(undoTagChangeCallback);
        return index < 0 ? nullptr : &bar->menu()[index];
    }
    Fl_Window* removeWindow() {
        const auto windows = shownWindows("Remove Tags");
        return windows.empty() ? nullptr : windows.back();
    }

    std::string path;
    // Index of the button pressed: 0 is the first one, Cancel in the questions here, and 1 is the
    // one that goes ahead.
    int answer = 1;
    // Without a value the text prompt returns an empty optional, so a test sets this before it
    // calls renameTagCommand.
    std::optional<std::string> typedName;
    Names asked, alerts;
};

}  // namespace

TEST_F(GuiTagEdits, RemoveTagsWindowCountsTheChosenFilesTagsAndUndoPutsThemBack) {
    clickFile(1, FL_LEFT_MOUSE);
    clickFile(2, FL_LEFT_MOUSE, true);
    // Set before the right click, because the popup seam picks the entry while that click's
    // callback is still running.
    menuChoice = "Remove Tags…";
    clickFile(2, FL_RIGHT_MOUSE);
    Fl_Window* window = removeWindow();
    ASSERT_NE(window, nullptr);
    auto* list = childOf<Fl_Check_Browser>(window);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->nitems(), 3);
    // Frod and Cars are on both a.stl and b.stl, Ford on b.stl alone; c.stl also carries Ford but
    // is not chosen, so it does not count.
    EXPECT_STREQ(list->text(1), "Frod \u2014 2 of 2 files");
    EXPECT_STREQ(list->text(2), "Ford \u2014 1 of 2 files");
    EXPECT_STREQ(list->text(3), "Cars \u2014 2 of 2 files");

    buttonOf(window, "Remove")->do_callback();  // nothing checked
    EXPECT_EQ(alerts, Names{"No tag checked: check the tags to take off the chosen files."});
    EXPECT_TRUE(window->shown());

    // Lines of the check browser start at 1: these are Frod and Ford, and Cars stays unchecked.
    list->checked(1, 1);
    list->checked(2, 1);
    buttonOf(window, "Remove")->do_callback();
    EXPECT_FALSE(window->shown());
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), Names{"Cars"});
    EXPECT_EQ(tagsInCatalogue(path, "/m/b.stl"), Names{"Cars"});
    EXPECT_EQ(tagsInCatalogue(path, "/n/c.stl"), Names{"Ford"});    // not chosen
    EXPECT_EQ(lines(tagBrowser), (Names{"Frod", "Ford", "Cars"}));  // the rows stay
    ASSERT_NE(undoItem(), nullptr);
    // The label counts checked tags and chosen files, not links: only three links go, as a.stl
    // never had Ford.
    EXPECT_STREQ(undoItem()->label(), "Undo Remove Tags (2 tags from 2 files)");
    EXPECT_TRUE(undoItem()->active());

    undoTagChangeCallback(nullptr, nullptr);
    // The order is alphabetical because tagsInCatalogue sorts by name; it says nothing about the
    // order of the rows.
    EXPECT_EQ(tagsInCatalogue(path, "/m/b.stl"), (Names{"Cars", "Ford", "Frod"}));
    EXPECT_STREQ(undoItem()->label(), "Undo");
    EXPECT_FALSE(undoItem()->active());
}

TEST_F(GuiTagEdits, RightClickOnATagOffersRenameAndDelete) {
    // No entry has an empty label, so the seam records the menu and picks nothing.
    menuChoice = "";
    clickTag(tagBrowser, lineOf(tagBrowser, "Ford"), 0, FL_RIGHT_MOUSE);
    doubleClickTag("Ford");
    clickTag(selectedTagsBrowser, 1, 0, FL_RIGHT_MOUSE);
    ASSERT_EQ(menus.size(), 2u);
    EXPECT_EQ(menus[0], (Names{"Rename Tag…", "Delete Tag…"}));
    EXPECT_EQ(menus[1], menus[0]);
    EXPECT_EQ(selectedTags, Names{"Ford"});  // a right click neither adds nor removes
}

TEST_F(GuiTagEdits, RenameKeepsTheTagsPlaceInTheSelectionAndAMergeAsksWithCounts) {
    // Cars is chosen before Frod, against their order in the catalogue, so the checks below can
    // tell selection order from row order.
    doubleClickTag("Cars");
    doubleClickTag("Frod");
    // The blanks around the name are dropped: the tag becomes "Fred".
    typedName = "  Fred ";
    renameTagCommand("Frod");
    EXPECT_EQ(asked.at(0), "New name for the tag \"Frod\":|Frod");
    EXPECT_EQ(lines(tagBrowser), (Names{"Fred", "Ford", "Cars"}));
    EXPECT_EQ(selectedTags, (Names{"Cars", "Fred"}));
    EXPECT_EQ(lines(selectedTagsBrowser), (Names{"Cars", "Fred"}));
    EXPECT_STREQ(undoItem()->label(), "Undo Rename \"Frod\" to \"Fred\"");

    // Another tag already has this name, so the rename turns into a merge and asks first.
    typedName = "Ford";
    answer = 0;  // Cancel
    renameTagCommand("Fred");
    // Fred is on a.stl and b.stl, Ford on b.stl and c.stl, hence two files each. Cancel leaves
    // both tags in place.
    EXPECT_EQ(asked.back(), "Merge \"Fred\" (2 files) into \"Ford\" (2 files)?|Cancel|Merge");
    EXPECT_EQ(lines(tagBrowser), (Names{"Fred", "Ford", "Cars"}));
    answer = 1;
    renameTagCommand("Fred");
    EXPECT_EQ(lines(tagBrowser), (Names{"Ford", "Cars"}));
    // Ford takes the place Fred held in the selection.
    EXPECT_EQ(selectedTags, (Names{"Cars", "Ford"}));
    EXPECT_EQ(lines(fileBrowser), (Names{"a.stl", "b.stl", "c.stl"}));  // any of Cars, Ford
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), (Names{"Cars", "Ford"}));
    EXPECT_STREQ(undoItem()->label(), "Undo Merge \"Fred\" into \"Ford\"");
    EXPECT_TRUE(alerts.empty());
    undoTagChangeCallback(nullptr, nullptr);
    EXPECT_EQ(lines(tagBrowser), (Names{"Fred", "Ford", "Cars"}));
    // One undo takes back the merge only; the earlier rename from Frod to Fred stands.
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), (Names{"Cars", "Fred"}));

    typedName = "R&D";  // a rename undone takes its place back in the selection
    renameTagCommand("Cars");
    // FLTK reads a single & in a menu label as a shortcut mark, so the one in the name is doubled
    // to be drawn.
    EXPECT_STREQ(undoItem()->label(), "Undo Rename \"Cars\" to \"R&&D\"");
    // Ford is still second: undoing the merge brought Fred back to the tag list and to its files,
    // but not into the selection.
    EXPECT_EQ(selectedTags, (Names{"R&D", "Ford"}));
    undoTagChangeCallback(nullptr, nullptr);
    EXPECT_EQ(selectedTags, (Names{"Cars", "Ford"}));
}

TEST_F(GuiTagEdits, RefusedNamesAndTagsGoneMeanwhileAreSaidAndChangeNothing) {
    const struct {
        std::string typed;
        std::string alert;
    } cases[] = {
        {"Ford, Cars", "A tag name cannot hold a comma: Add Tags would read it as two tags."},
        {"   ", "A tag needs a name: the new name is empty or only blanks."},
        {"Frod", "The new name is the tag's name already."},
    };
    // Clearing alerts in each round makes the comparison demand exactly one message per refused
    // name, and the row count shows that no tag was added or dropped.
    for (const auto& row : cases) {
        SCOPED_TRACE(row.typed);
        alerts.clear();
        typedName = row.typed;
        renameTagCommand("Frod");
        EXPECT_EQ(alerts, Names{row.alert});
        EXPECT_EQ(rowCount(path, "Tags"), 3);
    }
    // Another program renamed the tag while its menu was open.
    runSql(path, "UPDATE Tags SET TagName = 'Frodo' WHERE TagName = 'Frod';");
    alerts.clear();
    typedName = "Fred";
    renameTagCommand("Frod");
    EXPECT_EQ(alerts, Names{"No tag is named \"Frod\" any more (another program renamed or deleted it); the tag was "
                            "not renamed."});
    alerts.clear();
    deleteTagCommand("Frod");
    EXPECT_EQ(alerts, Names{"No tag is named \"Frod\" any more (another program renamed or deleted it); the tag was "
                            "not deleted."});
    // Neither the refusals nor the failed commands left anything to undo.
    EXPECT_STREQ(undoItem()->label(), "Undo");
}

TEST_F(GuiTagEdits, DeleteAsksWithTheCountThenLeavesTheListsAndTheSelection) {
    doubleClickTag("Ford");
    doubleClickTag("Frod");
    clickFile(2, FL_LEFT_MOUSE);  // b.stl: a, b and c carry Ford or Frod
    answer = 0;
    deleteTagCommand("Frod");
    // The count is of files carrying Frod, a.stl and b.stl, whatever the selection or the file
    // list shows.
    EXPECT_EQ(asked.back(), "Delete the tag \"Frod\"? 2 files carry it.|Cancel|Delete");
    EXPECT_EQ(rowCount(path, "Tags"), 3);
    answer = 1;
    deleteTagCommand("Frod");
    EXPECT_EQ(rowCount(path, "Tags"), 2);
    EXPECT_EQ(lines(tagBrowser), (Names{"Ford", "Cars"}));
    EXPECT_EQ(lines(selectedTagsBrowser), Names{"Ford"});
    // With Frod gone from the selection, only Ford's files remain, so a.stl drops out.
    EXPECT_EQ(lines(fileBrowser), (Names{"b.stl", "c.stl"}));
    EXPECT_EQ(tagsOfSelectedFile, (Names{"Ford", "Cars"}));  // "Tags for File" of b follows

    undoTagChangeCallback(nullptr, nullptr);
    EXPECT_EQ(lines(tagBrowser), (Names{"Frod", "Ford", "Cars"}));
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), (Names{"Cars", "Frod"}));
    // Undo refreshes the selected file's tags too, and Frod is back in its old first place.
    EXPECT_EQ(tagsOfSelectedFile, (Names{"Frod", "Ford", "Cars"}));
}

TEST_F(GuiTagEdits, UndoIsGreyedAfterAnotherCatalogueIsOpened) {
    answer = 1;
    deleteTagCommand("Cars");
    EXPECT_TRUE(undoItem()->active());
    // Needs a file name of its own: creating the tables a second time in catalogue.db would fail.
    openCatalogue({{{"z.stl", "/z/z.stl"}}, {"z"}, {{1, 1}}}, "other.db");
    EXPECT_FALSE(undoItem()->active());
    EXPECT_STREQ(undoItem()->label(), "Undo");
}

TEST_F(GuiTagEdits, MatchAllNarrowsWithEachSelectedTagAndAnyWidens) {
    auto* choice = childOf<Fl_Choice>(mainWindow().window);
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->value(), 0);  // any, without the key
    const struct {
        const char* tag;
        Names any, all;
    } steps[] = {
        {"Cars", {"a.stl", "b.stl"}, {"a.stl", "b.stl"}},
        {"Frod", {"a.stl", "b.stl"}, {"a.stl", "b.stl"}},
        {"Ford", {"a.stl", "b.stl", "c.stl"}, {"b.stl"}},
    };
    // The selection grows from round to round. After Ford, "any" is the union a, b, c, while "all"
    // leaves b.stl, the one file that carries all three tags.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.tag);
        doubleClickTag(step.tag);
        choice->value(0);
        // Setting a choice's value from code does not run its callback, so the test calls it.
        choice->do_callback();
        EXPECT_EQ(lines(fileBrowser), step.any);
        choice->value(1);
        choice->do_callback();
        EXPECT_EQ(lines(fileBrowser), step.all);
        EXPECT_EQ(session().list.tagMatch, TagMatch::All);
    }
    typeInto(fileFilterInput, "b");  // the filter narrows "all" further
    EXPECT_EQ(lines(fileBrowser), Names{"b.stl"});
}

TEST_F(GuiTagEdits, SortingAndTheFolderFilterApplyAtOnce) {
    // Names that tell the sort orders apart: by plain bytes Part2 would come before part1 and A10
    // before a9, while the expected order ignores case and compares numbers by value.
    openCatalogue({{{"part10.stl", "/Ford/part10.stl"}, {"Part2.stl", "/x/Part2.stl"}, {"part1.stl", "/x/part1.stl"}},
                   {"b", "A10", "a9"},
                   {}},
                  "sorting.db");
    Fl_Menu_Bar* bar = mainWindow().menuBar;
    // Does by hand what picking a check item does: flips its mark, makes it the bar's current
    // item, then runs the callback. The mark must change first for a callback that reads the new
    // state.
    const auto toggle = [&](const char* item, void (*callback)(Fl_Widget*, void*)) {
        auto* entry = const_cast<Fl_Menu_Item*>(bar->find_item(item));
        ASSERT_NE(entry, nullptr);
        entry->value() ? entry->clear() : entry->set();
        bar->value(entry);
        callback(bar, nullptr);
    };
    EXPECT_EQ(lines(fileBrowser), (Names{"part10.stl", "Part2.stl", "part1.stl"}));
    toggle("View/Sort Files by Name", sortFilesMenuCallback);
    EXPECT_EQ(lines(fileBrowser), (Names{"part1.stl", "Part2.stl", "part10.stl"}));
    toggle("View/Sort Tags by Name", sortTagsMenuCallback);
    EXPECT_EQ(lines(tagBrowser), (Names{"a9", "A10", "b"}));

    // No file name contains this text; only the folder /Ford does, and in another case.
    typeInto(fileFilterInput, "ford");
    EXPECT_TRUE(lines(fileBrowser).empty());
    toggle("View/Filter Matches Folders", filterFoldersMenuCallback);
    EXPECT_EQ(lines(fileBrowser), Names{"part10.stl"});

    // Switches the sort off again, which brings back the catalogue's own order once the filter is
    // cleared.
    toggle("View/Sort Files by Name", sortFilesMenuCallback);
    typeInto(fileFilterInput, "");
    EXPECT_EQ(lines(fileBrowser), (Names{"part10.stl", "Part2.stl", "part1.stl"}));
}

TEST_F(GuiTagEdits, AnAddTagsSaveIsUndoneByName) {
    clickFile(3, FL_LEFT_MOUSE);
    clickFile(4, FL_LEFT_MOUSE, true);
    Fl_Input input(0, 0, 10, 10);
    // The comma separates two tags: red is new to the catalogue, Ford exists and is already on
    // c.stl.
    input.value("red, Ford");
    saveTagsCallback(nullptr, &input);
    closeDialogs();
    EXPECT_EQ(tagsInCatalogue(path, "/n/d.stl"), (Names{"Ford", "red"}));
    // Counts what was asked for, two tags on two files, though c.stl already had Ford and only
    // three links are new.
    EXPECT_STREQ(undoItem()->label(), "Undo Add Tags (2 tags on 2 files)");
    undoTagChangeCallback(nullptr, nullptr);
    EXPECT_TRUE(tagsInCatalogue(path, "/n/d.stl").empty());
    EXPECT_EQ(tagsInCatalogue(path, "/n/c.stl"), Names{"Ford"});  // carried before the save
    // The undo also removes the tag red, which the save had created.
    EXPECT_EQ(rowCount(path, "Tags"), 3);
    EXPECT_EQ(lines(tagBrowser), (Names{"Frod", "Ford", "Cars"}));
}
