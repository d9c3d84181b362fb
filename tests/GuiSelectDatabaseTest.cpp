#include "GuiTestSupport.h"

#include <unistd.h>

#include "ui/TagLists.h"

using namespace guitest;

namespace {

using Names = std::vector<std::string>;

class GuiSelectDatabase : public GuiTest {};

TEST_F(GuiSelectDatabase, OpensAnExistingCatalogueAndFillsBothLists) {
    const std::string path = (folder / "models.db").string();
    createCatalogue(path, {{{"a.stl", "/m/a.stl"}, {"b.obj", "/m/b.obj"}}, {"red"}, {}});
    ::testing::internal::CaptureStdout();
    selectDatabase(path);
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(chooserTitle, "Open or Create Database");
    EXPECT_EQ(chooserFilter, "SQLite Database\t*.db");
    EXPECT_EQ(chooserType, Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    EXPECT_EQ(out, "Selected Database: " + path + "\n");
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(databaseSelected);
    EXPECT_EQ(databasePath, path);
    EXPECT_EQ(databaseName, "models.db");
    EXPECT_STREQ(databaseNameBox->label(), "models.db");
    EXPECT_EQ(lines(tagBrowser), Names{"red"});
    EXPECT_EQ(lines(fileBrowser), (Names{"a.stl", "b.obj"}));
    EXPECT_EQ(displayedFiles, &allFiles);
}

TEST_F(GuiSelectDatabase, NewNameGetsDbAppendedUnlessItEndsInLowerCaseDb) {
    struct Case {
        const char* typed;
        const char* created;
    };
    const Case cases[] = {{"name", "name.db"}, {"name.DB", "name.DB.db"}, {"other.db", "other.db"}};
    for (const Case& c : cases) {
        questions.clear();
        ::testing::internal::CaptureStdout();
        selectDatabase((folder / c.typed).string());
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(questions, Names{"File does not exist. Create new database?|Cancel|Create"}) << c.typed;
        EXPECT_TRUE(std::filesystem::exists(folder / c.created)) << c.typed;
        EXPECT_EQ(databaseName, c.created);
        EXPECT_STREQ(databaseNameBox->label(), c.created);
        EXPECT_EQ(out.find("Selected Database: "), std::string::npos) << out;
        EXPECT_NE(out.find("Opened SQLite3 database successfully."), std::string::npos) << out;
        EXPECT_EQ(rowCount((folder / c.created).string(), "Files"), 0);
        EXPECT_TRUE(lines(fileBrowser).empty());
        EXPECT_TRUE(lines(tagBrowser).empty());
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "name.DB"));
}

TEST_F(GuiSelectDatabase, ExistingFileIsOpenedUnderItsOwnName) {
    const std::string path = (folder / "catalogue.sqlite").string();
    createCatalogue(path, {{{"a.stl", "/m/a.stl"}}, {}, {}});
    selectDatabase(path);
    EXPECT_EQ(databaseName, "catalogue.sqlite");
    EXPECT_FALSE(std::filesystem::exists(path + ".db"));
    EXPECT_EQ(lines(fileBrowser), Names{"a.stl"});
}

TEST_F(GuiSelectDatabase, CancelLeavesEverythingAsItWas) {
    const std::string path = openCatalogue({{{"a.stl", "/m/a.stl"}}, {"red"}, {}});

    setDatabaseChooser([](Fl_Native_File_Chooser&, std::string&) { return 1; });
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(databasePath, path);

    questionAnswer = 0;
    selectDatabase((folder / "fresh").string());
    EXPECT_FALSE(std::filesystem::exists(folder / "fresh.db"));
    EXPECT_FALSE(std::filesystem::exists(folder / "fresh"));
    EXPECT_EQ(databaseName, "catalogue.db");
    EXPECT_STREQ(databaseNameBox->label(), "catalogue.db");
    EXPECT_EQ(lines(fileBrowser), Names{"a.stl"});
    EXPECT_EQ(lines(tagBrowser), Names{"red"});
}

// True when this process holds a descriptor on the file.
bool processHolds(const std::filesystem::path& file) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target == file) return true;
    }
    return false;
}

TEST_F(GuiSelectDatabase, SecondDatabaseReplacesListsAndClosesTheFirst) {
    const std::string first =
        openCatalogue({{{"a.stl", "/m/a.stl"}, {"b.stl", "/m/b.stl"}}, {"red", "blue"}, {{1, 1}}}, "first.db");
    clickTag(tagBrowser, 1, 1);
    typeInto(fileFilterInput, "a");
    ASSERT_TRUE(processHolds(first));

    const std::string second = openCatalogue({{{"z.obj", "/n/z.obj"}}, {"green"}, {}}, "second.db");
    EXPECT_FALSE(processHolds(first));
    EXPECT_TRUE(processHolds(second));
    EXPECT_EQ(lines(tagBrowser), Names{"green"});
    EXPECT_EQ(lines(fileBrowser), Names{"z.obj"});
    EXPECT_EQ(displayedFiles, &allFiles);
    EXPECT_EQ(databaseName, "second.db");
    EXPECT_EQ(selectedTags, Names{"red"});
    EXPECT_EQ(lines(selectedTagsBrowser), Names{"red"});
    EXPECT_STREQ(fileFilterInput->value(), "a");
}

TEST_F(GuiSelectDatabase, UnopenableFileChangesNothingShown) {
    openCatalogue({{{"a.stl", "/m/a.stl"}}, {}, {}});
    const auto blocked = folder / "folder.db";
    std::filesystem::create_directories(blocked);  // exists, but SQLite cannot open a folder as a database
    ::testing::internal::CaptureStderr();
    selectDatabase(blocked.string());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors.rfind("Error opening SQLite3 database: ", 0), 0u) << errors;
    EXPECT_EQ(databaseName, "catalogue.db");
    EXPECT_EQ(lines(fileBrowser), Names{"a.stl"});
}

}  // namespace

TEST(DatabaseName, IsTheLastComponentOfThePath) {
    const std::pair<const char*, const char*> cases[] = {
        {"/home/ann/models.db", "models.db"},
        {"C:\\Users\\ann\\models.db", "models.db"},
        {"\\\\?\\C:\\lib/cat.db", "cat.db"},
        {"C:models.db", "models.db"},
        {"/home/ann/2024:models.db", "2024:models.db"},
        {"plain.db", "plain.db"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(lastPathComponent(path), name) << path;
}
