/*
 * Checks that the file list follows the filter text and the selected tags, shows names unaltered,
 * and drops the recorded selection whenever it is refilled. Tests type into the filter or call the
 * refill functions, then read the list's lines back.
 */
#include "GuiTestSupport.h"
#include "ui/FileList.h"
#include "ui/TagLists.h"

using namespace guitest;

namespace {

class GuiFileFilter : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        path = openCatalogue({{{"Cube.STL", "/models/cubes/Cube.STL"},
                               {"cube.stl", "/models/cubes/cube.stl"},
                               {"sphere.obj", "/models/sphere.obj"}},
                              {"round", "boxy"},
                              {{1, 2}, {2, 2}, {3, 1}}});
    }
    std::string path;
};

// The matching itself is the session's (SessionTest); the input and the list show it.
TEST_F(GuiFileFilter, EachEditListsTheSessionsMatches) {
    typeInto(fileFilterInput, "cUbE.s");
    EXPECT_EQ(lines(fileBrowser), (std::vector<std::string>{"Cube.STL", "cube.stl"}));
    // Compares addresses, not contents: the list must be showing filteredFiles itself.
    EXPECT_EQ(&shownFiles(), &filteredFiles);
    selectedTags = {"round"};
    // An empty filter text still leaves the tags in force, so only the file tagged "round"
    // remains.
    typeInto(fileFilterInput, "");
    EXPECT_EQ(lines(fileBrowser), std::vector<std::string>{"sphere.obj"});
}

TEST_F(GuiFileFilter, ShowsNamesLiterally) {
    showFiles({{"@b@cbold.stl", "/m/@b@cbold.stl"}});
    EXPECT_EQ(lines(fileBrowser), std::vector<std::string>{"@b@cbold.stl"});
    // FLTK browsers treat '@' as the start of a format code; a format character of 0 turns that
    // off.
    EXPECT_EQ(fileBrowser->format_char(), 0);
}

TEST_F(GuiFileFilter, WithoutCatalogueTheListStaysEmpty) {
    databaseCalls->closeConnection();
    // Files already loaded would outlive the closed connection, so they are dropped too.
    allFiles.clear();
    ::testing::internal::CaptureStderr();
    typeInto(fileFilterInput, "cube");
    typeInto(fileFilterInput, "");
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(lines(fileBrowser).empty());
    EXPECT_NE(errors.find("Error preparing query for select: "), std::string::npos) << errors;
}

// A recorded selection would name whatever files stand on its lines after a
// refill, so every way of refilling "Files" forgets it.
TEST_F(GuiFileFilter, EveryRefillForgetsTheRecordedSelection) {
    struct Refill {
        const char* name;
        std::function<void()> run;
    };
    const Refill refills[] = {
        {"filter keystroke", [] { typeInto(fileFilterInput, "c"); }},
        {"filter cleared", [] { typeInto(fileFilterInput, ""); }},
        {"tag double-click", [] { clickTag(tagBrowser, lineOf(tagBrowser, "boxy"), 1); }},
        {"last tag removed", [] { clickTag(selectedTagsBrowser, 1, 1); }},
        {"files filled", [] { showFiles(allFiles); }},
        {"files refreshed", [] { refreshFileBrowser(); }},
        {"tags filtered",
         [] {
             selectedTags = {"boxy"};
             filterFilesByTags();
         }},
        {"database chosen", [this] { selectDatabase(path); }},
    };
    for (const Refill& refill : refills) {
        refreshFileBrowser();
        clickFile(1, FL_LEFT_MOUSE);
        clickFile(2, FL_LEFT_MOUSE, true);
        // Without two recorded lines to begin with, the check for an empty record would prove
        // nothing.
        ASSERT_EQ(selectedFileLines.size(), 2u) << refill.name;
        refill.run();
        EXPECT_TRUE(selectedFileLines.empty()) << refill.name;
    }
}

}  // namespace
