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
                              {{1, 2}, {2, 2}, {6, 1}}});
    }
    std::string path;
};

TEST_F(GuiFileFilter, MatchesNameSubstringIgnoringAsciiCaseOnly) {
    struct Case {
        const char* pattern;
        std::vector<std::string> expected;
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
        typeInto(fileFilterInput, c.pattern);
        EXPECT_EQ(lines(fileBrowser), c.expected) << c.pattern;
        EXPECT_EQ(displayedFiles, &filteredFiles) << c.pattern;
        EXPECT_EQ(names(filteredFiles), c.expected) << c.pattern;
    }
}

TEST_F(GuiFileFilter, OnlyAnEmptyPatternRereadsTheCatalogue) {
    runSql(path, "INSERT INTO Files (FileName, FileLocation) VALUES ('late.stl', '/models/late.stl');");
    typeInto(fileFilterInput, "late");
    EXPECT_TRUE(lines(fileBrowser).empty());
    EXPECT_EQ(allFiles.size(), 6u);

    typeInto(fileFilterInput, "");
    EXPECT_EQ(allFiles.size(), 7u);
    EXPECT_EQ(lines(fileBrowser).back(), "late.stl");
    EXPECT_EQ(displayedFiles, &filteredFiles);
}

TEST_F(GuiFileFilter, WithTagsSelectedSearchesOnlyTheirFiles) {
    selectedTags = {"boxy"};
    typeInto(fileFilterInput, "");
    EXPECT_EQ(lines(fileBrowser), (std::vector<std::string>{"Cube.STL", "cube.stl"}));
    typeInto(fileFilterInput, "STL");
    EXPECT_EQ(lines(fileBrowser), (std::vector<std::string>{"Cube.STL", "cube.stl"}));

    // Candidates are queried anew on every edit.
    runSql(path, "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES (3, 2);");
    typeInto(fileFilterInput, "stl");
    EXPECT_EQ(lines(fileBrowser), (std::vector<std::string>{"Cube.STL", "cube.stl",
                                                            "\xC3\x9C"
                                                            "ber.stl"}));
}

TEST_F(GuiFileFilter, ShowsNamesLiterally) {
    showFiles({{"@b@cbold.stl", "/m/@b@cbold.stl"}});
    EXPECT_EQ(lines(fileBrowser), std::vector<std::string>{"@b@cbold.stl"});
    EXPECT_EQ(fileBrowser->format_char(), 0);
}

TEST_F(GuiFileFilter, WithoutCatalogueTheListStaysEmpty) {
    databaseCalls->closeConnection();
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
        ASSERT_EQ(selectedFileLines.size(), 2u) << refill.name;
        refill.run();
        EXPECT_TRUE(selectedFileLines.empty()) << refill.name;
    }
}

}  // namespace
