/*
 * Checks how the tag list, the selected tags list and the file list follow each other as tags are
 * chosen, removed and filtered. Double clicks change the selection, the file list is rebuilt from
 * it, and the tag filter changes only which names are on offer. Several tests add rows over a
 * separate connection while the program runs, to show which lists are read again and which keep
 * what was read earlier.
 */
#include "GuiTestSupport.h"
#include "ui/TagLists.h"

using namespace guitest;

namespace {

using Names = std::vector<std::string>;

class GuiTagLists : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // a: red; b: red, blue; c: blue; d: none. Tags "Red" and "red" differ.
        path =
            openCatalogue({{{"a.stl", "/m/a.stl"}, {"b.stl", "/m/b.stl"}, {"c.stl", "/m/c.stl"}, {"d.stl", "/m/d.stl"}},
                           {"red", "blue", "Red", "gr\xC3\xBCn", "GR\xC3\x9CN"},
                           {{1, 1}, {2, 1}, {2, 2}, {3, 2}, {4, 3}}});
    }
    // The button can be chosen because a double click selects with the right one as well.
    void doubleClickTag(const std::string& tag, int button = FL_LEFT_MOUSE) {
        clickTag(tagBrowser, lineOf(tagBrowser, tag), 1, button);
    }
    std::string path;
};

TEST_F(GuiTagLists, SingleClickChangesNothingDoubleClickWithAnyButtonSelects) {
    clickTag(tagBrowser, lineOf(tagBrowser, "red"), 0);
    EXPECT_TRUE(selectedTags.empty());
    EXPECT_EQ(lines(fileBrowser).size(), 4u);

    doubleClickTag("red", FL_RIGHT_MOUSE);
    EXPECT_EQ(selectedTags, Names{"red"});
    EXPECT_EQ(lines(selectedTagsBrowser), Names{"red"});
    EXPECT_EQ(lines(fileBrowser), (Names{"a.stl", "b.stl"}));
    // Comparing addresses shows which list is in use, not just that the contents are equal.
    EXPECT_EQ(&shownFiles(), &filteredFiles);
    EXPECT_EQ(selectedTagsBrowser->selection_color(), FL_RED);
    EXPECT_EQ(selectedTagsBrowser->color(), FL_WHITE);
    EXPECT_EQ(selectedTagsBrowser->box(), FL_UP_BOX);

    doubleClickTag("blue");
    EXPECT_EQ(lines(selectedTagsBrowser), (Names{"red", "blue"}));
    // The files of either tag, in catalogue order; b.stl carries both and is listed once.
    EXPECT_EQ(lines(fileBrowser), (Names{"a.stl", "b.stl", "c.stl"}));
}

TEST_F(GuiTagLists, DoubleClickOnASelectedTagRebuildsWithoutAddingItAgain) {
    doubleClickTag("red");
    // Narrows the two red files to a.stl, so the rebuild below is visible when b.stl returns.
    typeInto(fileFilterInput, "a");
    ASSERT_EQ(lines(fileBrowser), Names{"a.stl"});

    doubleClickTag("red");
    EXPECT_EQ(selectedTags, Names{"red"});
    EXPECT_EQ(lines(selectedTagsBrowser), Names{"red"});
    EXPECT_EQ(lines(fileBrowser), (Names{"a.stl", "b.stl"}));  // the filter text waits for its next edit
}

TEST_F(GuiTagLists, RemovingTagsNarrowsThenRestoresAllFilesAsLastRead) {
    doubleClickTag("red");
    doubleClickTag("blue");
    // Written behind the program's back; the last check of this test shows that the file list does
    // not pick it up.
    runSql(path, "INSERT INTO Files (FileName, FileLocation) VALUES ('late.stl', '/m/late.stl');");

    clickTag(selectedTagsBrowser, 1, 0);  // single click: nothing
    EXPECT_EQ(selectedTags, (Names{"red", "blue"}));

    clickTag(selectedTagsBrowser, 1, 1);
    EXPECT_EQ(selectedTags, Names{"blue"});
    EXPECT_EQ(lines(selectedTagsBrowser), Names{"blue"});
    EXPECT_EQ(lines(fileBrowser), (Names{"b.stl", "c.stl"}));

    clickTag(selectedTagsBrowser, 1, 1);
    EXPECT_TRUE(selectedTags.empty());
    EXPECT_TRUE(lines(selectedTagsBrowser).empty());
    // With no tag selected the view goes back to the full list itself rather than a filtered copy.
    EXPECT_EQ(&shownFiles(), &allFiles);
    EXPECT_EQ(lines(fileBrowser), (Names{"a.stl", "b.stl", "c.stl", "d.stl"}));  // not re-read
}

// The folding itself is the session's (SessionTest); the input and the list show it.
TEST_F(GuiTagLists, TagFilterListsTheSessionsMatches) {
    // Matches regardless of case, so it finds both tags, which the catalogue keeps apart.
    typeInto(tagFilterInput, "RED");
    EXPECT_EQ(lines(tagBrowser), (Names{"red", "Red"}));
    typeInto(tagFilterInput, "");
    EXPECT_EQ(tagBrowser->size(), 5);
    EXPECT_TRUE(selectedTags.empty());
}

// With a selection standing, the filter still offers tag names, which a
// double-click can add; numbers would become bogus selected tags.
TEST_F(GuiTagLists, TagFilterOffersNamesWhileTagsAreSelected) {
    doubleClickTag("blue");
    runSql(path, "INSERT INTO Tags (TagName) VALUES ('new');");
    // Even an empty filter text runs the callback, and the tag added above appears: tags are read
    // again here, unlike the files after a selection change.
    typeInto(tagFilterInput, "");
    EXPECT_EQ(lines(tagBrowser), (Names{"red", "blue", "Red", "gr\xC3\xBCn", "GR\xC3\x9CN", "new"}));
    // Keeps the names containing an e; the two spellings with an umlaut have none.
    typeInto(tagFilterInput, "e");
    EXPECT_EQ(lines(tagBrowser), (Names{"red", "blue", "Red", "new"}));
    EXPECT_EQ(lines(fileBrowser), (Names{"b.stl", "c.stl"}));  // files untouched by the tag filter

    doubleClickTag("red");
    EXPECT_EQ(selectedTags, (Names{"blue", "red"}));
}

TEST_F(GuiTagLists, ShowTagsIgnoresFilterTextAndSelection) {
    // Leaves a single row in the tag list, so the five rows below can come only from showTags.
    typeInto(tagFilterInput, "blue");
    doubleClickTag("blue");
    // Shows exactly the tags it is given, without applying the text still in the filter input, and
    // leaves the selection alone.
    showTags(databaseCalls->getAllTags());
    EXPECT_EQ(tagBrowser->size(), 5);
    EXPECT_EQ(selectedTags, Names{"blue"});
}

}  // namespace
