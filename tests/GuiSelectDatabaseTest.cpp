/*
 * Opens catalogue files through the chooser callback and checks what the window, the globals and
 * the disk show afterwards. The fixture answers the chooser and the create question with prepared
 * values and records the alerts. Tests of a refused file first open a good catalogue, then pick
 * the bad file, then call the shared check that the good one still stands. Two helpers look past
 * the program's own state: one lists the process's descriptors to see which database is held open,
 * the other hashes a file to see whether it was written to.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <unistd.h>

#include <functional>

#include "ui/TagLists.h"

using namespace guitest;

namespace {

using Names = std::vector<std::string>;

// The alert of a failed open is recorded instead of shown.
class GuiSelectDatabase : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Set after the base fixture's setup, so that this handler is the one in force during the
        // test.
        testPrompts.onAlert = [this](const std::string& message) { alerts.push_back(message); };
    }
    // What is shown and what the catalogue in use answers are still those of
    // the one catalogue with a.stl and the tag red.
    void expectFirstCatalogueKept() {
        // Checks three layers that could drift apart: the globals, the widgets and the answers of
        // the open store.
        EXPECT_EQ(databaseName, "catalogue.db");
        EXPECT_STREQ(databaseNameBox->label(), "catalogue.db");
        EXPECT_EQ(databasePath, (folder / "catalogue.db").string());
        EXPECT_EQ(lines(fileBrowser), Names{"a.stl"});
        EXPECT_EQ(lines(tagBrowser), Names{"red"});
        // An ASSERT, because the queries below need an open store. The size check further down
        // guards files[0] in the same way.
        ASSERT_TRUE(databaseCalls->store().isOpen());
        const std::vector<FileEntry> files = databaseCalls->getAllFiles();
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].fileLocation, "/m/a.stl");
        EXPECT_EQ(databaseCalls->getAllTags(), std::vector<std::u16string>{u"red"});
    }
    std::vector<std::string> alerts;
};

TEST_F(GuiSelectDatabase, OpensAnExistingCatalogueAndFillsBothLists) {
    const std::string path = (folder / "models.db").string();
    createCatalogue(path, {{{"a.stl", "/m/a.stl"}, {"b.obj", "/m/b.obj"}}, {"red"}, {}});
    ::testing::internal::CaptureStdout();
    selectDatabase(path);
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(chooserTitle, "Open or Create Database");
    // FLTK's filter form: the description, a tab, then the pattern.
    EXPECT_EQ(chooserFilter, "SQLite Database\t*.db");
    // The dialog has to accept a name that does not exist yet, or a new catalogue could not be
    // made through it.
    EXPECT_TRUE(chooserMayCreate);
    EXPECT_EQ(out, "Selected Database: " + path + "\n");
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(databaseSelected);
    EXPECT_EQ(databasePath, path);
    EXPECT_EQ(databaseName, "models.db");
    EXPECT_STREQ(databaseNameBox->label(), "models.db");
    EXPECT_EQ(lines(tagBrowser), Names{"red"});
    EXPECT_EQ(lines(fileBrowser), (Names{"a.stl", "b.obj"}));
    // Compares addresses: the list shown is allFiles itself, not a filtered list with equal
    // contents.
    EXPECT_EQ(&shownFiles(), &allFiles);
}

TEST_F(GuiSelectDatabase, NewNameGetsDbAppendedUnlessItEndsInLowerCaseDb) {
    struct Case {
        const char* typed;
        const char* created;
    };
    // The ending is compared with regard to case. "name.DB" does not count as ending in ".db" and
    // becomes "name.DB.db", while "other.db" stays as typed.
    const Case cases[] = {{"name", "name.db"}, {"name.DB", "name.DB.db"}, {"other.db", "other.db"}};
    for (const Case& c : cases) {
        // Emptied each round, so the comparison below also proves that the question is asked
        // exactly once per name.
        questions.clear();
        ::testing::internal::CaptureStdout();
        selectDatabase((folder / c.typed).string());
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The record holds the message and then the buttons in order. Cancel is answer 0.
        EXPECT_EQ(questions, Names{"File does not exist. Create new database?|Cancel|Create"}) << c.typed;
        EXPECT_TRUE(std::filesystem::exists(folder / c.created)) << c.typed;
        EXPECT_EQ(databaseName, c.created);
        EXPECT_STREQ(databaseNameBox->label(), c.created);
        // That line belongs to files that already exist. A new one is announced by the opening
        // message instead.
        EXPECT_EQ(out.find("Selected Database: "), std::string::npos) << out;
        EXPECT_NE(out.find("Opened SQLite3 database successfully."), std::string::npos) << out;
        EXPECT_EQ(rowCount((folder / c.created).string(), "Files"), 0);
        EXPECT_TRUE(lines(fileBrowser).empty());
        EXPECT_TRUE(lines(tagBrowser).empty());
    }
    // The name as typed must not be left behind as a second file beside "name.DB.db".
    EXPECT_FALSE(std::filesystem::exists(folder / "name.DB"));
}

TEST_F(GuiSelectDatabase, ExistingFileIsOpenedUnderItsOwnName) {
    const std::string path = (folder / "catalogue.sqlite").string();
    createCatalogue(path, {{{"a.stl", "/m/a.stl"}}, {}, {}});
    selectDatabase(path);
    EXPECT_EQ(databaseName, "catalogue.sqlite");
    // The suffix is for new names. Adding it to an existing file would create an empty catalogue
    // next to the one that was meant.
    EXPECT_FALSE(std::filesystem::exists(path + ".db"));
    EXPECT_EQ(lines(fileBrowser), Names{"a.stl"});
}

TEST_F(GuiSelectDatabase, CancelLeavesEverythingAsItWas) {
    const std::string path = openCatalogue({{{"a.stl", "/m/a.stl"}}, {"red"}, {}});

    // An empty optional stands for a chooser closed without a choice.
    testPrompts.onChooseFile = [](const FileRequest&) { return std::optional<std::string>(); };
    selectDatabaseCallback(nullptr, nullptr);
    EXPECT_EQ(databasePath, path);

    // Now the chooser returns a name, but the create question is answered with Cancel. Neither the
    // typed name nor the one with ".db" may appear on disk.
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
    // Linux lists each open descriptor here as a link to its file.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, a link that cannot be read, such as a descriptor closed meanwhile,
        // is skipped instead of throwing.
        std::error_code error;
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        // The paths are compared as text, so the argument must be spelled as the kernel reports
        // it: absolute and without links.
        if (!error && target == file) return true;
    }
    return false;
}

TEST_F(GuiSelectDatabase, SecondDatabaseReplacesListsAndClosesTheFirst) {
    const std::string first =
        openCatalogue({{{"a.stl", "/m/a.stl"}, {"b.stl", "/m/b.stl"}}, {"red", "blue"}, {{1, 1}}}, "first.db");
    // A tag and a filter text are set beforehand to see what the change of catalogue does to them.
    clickTag(tagBrowser, 1, 1);
    typeInto(fileFilterInput, "a");
    // Proves that the descriptor check can see the file, which gives the negative check after the
    // switch its meaning.
    ASSERT_TRUE(processHolds(first));

    const std::string second = openCatalogue({{{"z.obj", "/n/z.obj"}}, {"green"}, {}}, "second.db");
    EXPECT_FALSE(processHolds(first));
    EXPECT_TRUE(processHolds(second));
    EXPECT_EQ(lines(tagBrowser), Names{"green"});
    EXPECT_EQ(lines(fileBrowser), Names{"z.obj"});
    EXPECT_EQ(&shownFiles(), &allFiles);
    EXPECT_EQ(databaseName, "second.db");
    // The chosen tag and the filter text outlast the switch but are not applied to the new list:
    // z.obj contains no "a" and is listed all the same.
    EXPECT_EQ(selectedTags, Names{"red"});
    EXPECT_EQ(lines(selectedTagsBrowser), Names{"red"});
    EXPECT_STREQ(fileFilterInput->value(), "a");
}

TEST_F(GuiSelectDatabase, UnopenableFileChangesNothingAndKeepsTheCatalogueInUse) {
    openCatalogue({{{"a.stl", "/m/a.stl"}}, {"red"}, {}});
    const auto blocked = folder / "folder.db";
    std::filesystem::create_directories(blocked);  // exists, but SQLite cannot open a folder as a database
    ::testing::internal::CaptureStderr();
    selectDatabase(blocked.string());
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // The start alone is compared, as the rest of the line is SQLite's own wording.
    EXPECT_EQ(errors.rfind("Error opening SQLite3 database: ", 0), 0u) << errors;
    EXPECT_EQ(alerts, Names{"The file " + blocked.string() +
                            " could not be opened (unable to open database file). Nothing was changed."});
    expectFirstCatalogueKept();
}

// A checksum of the file's bytes, to see that nothing was written to it.
std::size_t checksum(const std::filesystem::path& file) {
    // std::hash need not give the same value in another run, but both sums are taken within one
    // test.
    return std::hash<std::string>()(readFile(file));
}

TEST_F(GuiSelectDatabase, AForeignFileIsRefusedInTheWindowAndLeftUntouched) {
    openCatalogue({{{"a.stl", "/m/a.stl"}}, {"red"}, {}});
    struct Case {
        const char* name;
        std::vector<std::string> sql;  // statements making an SQLite file; none: the bytes below
        std::string bytes;
        const char* console;
        const char* reason;
    };
    // The first fault found is the one reported. lookalike.db has the three table names but the
    // wrong columns, and halfway.db also lacks FileTagIntersection, yet its Tags column is named.
    // For files that are not SQLite the console and the alert differ in wording.
    const Case cases[] = {
        {"notes.db", {"CREATE TABLE Notes (id INTEGER, text VARCHAR)"}, "", "no table Files", "no table Files"},
        {"lookalike.db",
         {"CREATE TABLE Files (id INTEGER PRIMARY KEY, path VARCHAR)", "CREATE TABLE Tags (TagUID INTEGER, TagName)",
          "CREATE TABLE FileTagIntersection (FileUID, TagUID)"},
         "",
         "table Files has no column FileUID",
         "table Files has no column FileUID"},
        {"halfway.db",
         {"CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR)",
          "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, Name VARCHAR)"},
         "",
         "table Tags has no column TagName",
         "table Tags has no column TagName"},
        {"noise.db",
         {},
         std::string(4096, '\x5a') + "not sqlite",
         "file is not a database",
         "it is not an SQLite database"},
        {"letter.db", {}, "Dear user,\nthis is text.\n", "file is not a database", "it is not an SQLite database"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        alerts.clear();
        const auto file = folder / c.name;
        // A case without statements is written as raw bytes. In the others the statements run one
        // by one and create the file.
        if (c.sql.empty()) writeFile(file, c.bytes);
        for (const std::string& sql : c.sql) runSql(file.string(), sql);
        // Taken once the file is complete and before it is picked, so a difference can come from
        // the attempt to open it alone.
        const std::size_t before = checksum(file);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        selectDatabase(file.string());
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        // The choice is printed before the contents are examined, so the line appears for a
        // refused file too.
        EXPECT_EQ(out, "Selected Database: " + file.string() + "\n");
        EXPECT_EQ(err, std::string("Not a catalogue database: ") + c.console + "\n");
        EXPECT_EQ(alerts, Names{"The file " + file.string() + " is not a catalogue of this program (" + c.reason +
                                "). It was left untouched. The catalogue in use stays open."});
        EXPECT_EQ(checksum(file), before);
        // The good catalogue was opened once, before the loop, so it has to survive five refusals
        // in a row.
        expectFirstCatalogueKept();
    }
}

TEST_F(GuiSelectDatabase, AZeroByteFileBecomesANewCatalogueWithoutAQuestion) {
    const auto file = folder / "empty.sqlite";
    // SQLite takes a file of zero bytes for an empty database, so it is not refused as foreign,
    // and since it exists no create question is due.
    writeFile(file, "");
    ::testing::internal::CaptureStdout();
    selectDatabase(file.string());
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(questions.empty());
    EXPECT_TRUE(alerts.empty());
    // The tables are found missing one after another, and the row counts below query them once
    // they have been made.
    EXPECT_EQ(out, "Selected Database: " + file.string() +
                       "\nOpened SQLite3 database successfully.\n"
                       "Files Table does not exist.\n"
                       "Tag Table does not exist, creating.\n"
                       "FileTagIntersection Table does not exist.\n");
    EXPECT_TRUE(databaseSelected);
    EXPECT_STREQ(databaseNameBox->label(), "empty.sqlite");
    EXPECT_EQ(rowCount(file.string(), "Files"), 0);
    EXPECT_EQ(rowCount(file.string(), "FileTagIntersection"), 0);
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".db"));
}

}  // namespace
