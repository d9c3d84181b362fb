/*
 * Drives the Check Library window against real files and a real SQLite catalogue. The fixture
 * answers the prompts and records them, so a test sets the answer, presses the button through its
 * callback and then compares the window, the console and the stored rows. The rows are read
 * through a connection of their own, so the checks see what was really saved and not what the
 * program holds in memory. The tests cover listing, cancelling, removing, a removal that fails,
 * and files below folders that look like a disconnected drive.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <FL/Fl_Browser.H>

#include <fstream>

#include "app/CheckLibrary.h"
#include "app/RunFileLoader.h"

using namespace guitest;

namespace {

using Texts = std::vector<std::string>;

// Every row of a query, its columns joined by '|'.
Texts rowsOf(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    Texts rows;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return {"<cannot open>"};
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // A NULL column comes back as a null pointer, which std::string must not be given;
                // it is turned into empty text.
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                // The separator goes before each column but the first: 1 and present.stl give
                // \"1|present.stl\".
                row += (i == 0 ? "" : "|") + std::string(text != nullptr ? text : "");
            }
            rows.push_back(row);
        }
    }
    // The statement goes first, because sqlite3_close refuses a connection that still has one
    // open. Finalizing a null statement does nothing.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Four catalogued files: one present, one removed from the disk, one replaced
// by a folder of the same name, one behind a link loop whose status cannot be
// had (as a file on an unreachable share). Each carries the tag "all"; the
// removed one also "gone".
class GuiCheckLibrary : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Records each question with its buttons as \"message|button 0|button 1\", with a third
        // part for button 2 if there is one. The number returned is the button pressed, so
        // libraryAnswer has to be set before the callback runs.
        testPrompts.onQuestion = [this](const std::string& message, const std::string& b0, const std::string& b1,
                                        const std::string& b2) {
            libraryQuestions.push_back(message + "|" + b0 + "|" + b1 + (b2.empty() ? "" : "|" + b2));
            return libraryAnswer;
        };
        testPrompts.onAlert = [this](const std::string& text) { alerts.push_back(text); };
        present = (folder / "present.stl").string();
        removed = (folder / "removed.stl").string();
        replaced = (folder / "replaced.obj").string();
        unreachable = (folder / "loop" / "far.stl").string();
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement.
        std::ofstream(present) << "solid x\n";
        std::filesystem::create_directory(replaced);
        // A link to itself can never be resolved, so asking for the status of loop/far.stl fails
        // with an error instead of \"not found\".
        std::filesystem::create_symlink(folder / "loop", folder / "loop");
    }
    // Files and tags are numbered from 1 in the order given, and each last pair is (file, tag):
    // {2, 2} puts \"gone\" on removed.stl. The path returned is the catalogue's, for rowsOf.
    std::string openFourFiles() {
        return openCatalogue(
            {{{"present.stl", present}, {"removed.stl", removed}, {"replaced.obj", replaced}, {"far.stl", unreachable}},
             {"all", "gone"},
             {{1, 1}, {2, 1}, {2, 2}, {3, 1}, {4, 1}}});
    }
    Fl_Window* checkWindow() { return onlyShown("Check Library"); }
    // Gathers the lines of the window's browsers. Fl_Browser counts its lines from 1, and a line
    // keeps the tabs between its columns.
    static Texts listed(Fl_Window* window) {
        Texts lines;
        for (int i = 0; i < window->children(); ++i)
            if (auto* list = dynamic_cast<Fl_Browser*>(window->child(i)))
                for (int line = 1; line <= list->size(); ++line) lines.emplace_back(list->text(line));
        return lines;
    }
    // Takes the first labelled box among the window's children, so it depends on the summary being
    // added before the note.
    static std::string summary(Fl_Window* window) {
        for (int i = 0; i < window->children(); ++i)
            if (auto* box = dynamic_cast<Fl_Box*>(window->child(i)); box != nullptr && box->label() != nullptr)
                return box->label();
        return "<no summary>";
    }
    // The text below the summary: what the check says of absent folders.
    static std::string note(Fl_Window* window) {
        // Counts labelled boxes and takes the second. A hidden box reads as empty text, whatever
        // label it still carries.
        int boxes = 0;
        for (int i = 0; i < window->children(); ++i)
            if (auto* box = dynamic_cast<Fl_Box*>(window->child(i)); box != nullptr && box->label() != nullptr)
                if (boxes++ == 1) return box->visible() ? box->label() : "";
        return "";
    }
    std::string present, removed, replaced, unreachable;
    // Button 1 is the one after Cancel, so a test that sets nothing confirms the removal.
    int libraryAnswer = 1;
    Texts libraryQuestions, alerts;
};

TEST_F(GuiCheckLibrary, WithoutACatalogueAsksForOne) {
    checkLibraryCallback(nullptr, nullptr);
    EXPECT_EQ(alerts, Texts{"Please select or create a database before checking the library."});
    EXPECT_EQ(checkWindow(), nullptr);
}

TEST_F(GuiCheckLibrary, ListsTheGoneFilesAndRemovesOnlyThoseAfterConfirmation) {
    const std::string path = openFourFiles();
    ConsoleCapture console;
    checkLibraryCallback(nullptr, nullptr);
    Fl_Window* window = checkWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(summary(window), "2 catalogued files are missing. 1 file could not be checked.");
    const Texts lines = listed(window);
    // The present file is not listed; the other three are, including the one whose state is
    // unknown.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "removed.stl\t" + removed + "\tmissing");
    // Something exists at this path, but a folder is no model file, so the entry counts as
    // missing.
    EXPECT_EQ(lines[1], "replaced.obj\t" + replaced + "\tnot a regular file");
    // Searching backwards from position 0 tests for a prefix; the rest is the system's own error
    // text, which is not fixed here.
    EXPECT_EQ(lines[2].rfind("far.stl\t" + unreachable + "\tcould not be checked: ", 0), 0u) << lines[2];
    EXPECT_NE(console.out.find("Checked 4 catalogued files: 2 missing, 1 could not be checked.\n"), std::string::npos)
        << console.out;
    EXPECT_EQ(console.err.rfind("Could not check " + unreachable + ": ", 0), 0u) << console.err;

    auto* remove = childLabelled<Fl_Button>(window, "Remove from Catalogue");
    ASSERT_NE(remove, nullptr);
    libraryAnswer = 0;  // "Cancel"
    remove->do_callback();
    EXPECT_EQ(libraryQuestions,
              Texts{"Remove 2 missing files from the catalogue? Their tags stay. Files on a drive or share that is not "
                    "connected show as missing too.|Cancel|Remove"});
    // After Cancel all four rows must still be there.
    EXPECT_EQ(rowsOf(path, "SELECT FileUID FROM Files ORDER BY FileUID"), (Texts{"1", "2", "3", "4"}));

    libraryAnswer = 1;  // "Remove"
    remove->do_callback();
    EXPECT_EQ(rowsOf(path, "SELECT FileUID, FileName FROM Files ORDER BY FileUID"),
              (Texts{"1|present.stl", "4|far.stl"}));
    // Of the five links, the two of file 2 and the one of file 3 leave with their files.
    EXPECT_EQ(rowsOf(path, "SELECT FileUID, TagUID FROM FileTagIntersection ORDER BY FileUID, TagUID"),
              (Texts{"1|1", "4|1"}));
    // No file carries \"gone\" any more, yet the tag stays, as the question promised.
    EXPECT_EQ(rowsOf(path, "SELECT TagUID, TagName FROM Tags ORDER BY TagUID"), (Texts{"1|all", "2|gone"}));
    EXPECT_TRUE(alerts.empty());
    EXPECT_NE(console.out.find("Removed 2 missing files from the catalogue.\n"), std::string::npos) << console.out;

    // The lists and the window show what is left.
    EXPECT_EQ(names(shownFiles()), (Texts{"present.stl", "far.stl"}));
    EXPECT_EQ(fileBrowser->size(), 2);
    EXPECT_EQ(tagBrowser->size(), 2);
    EXPECT_EQ(summary(window), "Removed 2 missing files from the catalogue. 1 file could not be checked.");
    EXPECT_EQ(listed(window).size(), 1u);
    // The entry left could not be checked and is not known to be missing, so there is nothing the
    // button may remove.
    EXPECT_FALSE(remove->active());
}

TEST_F(GuiCheckLibrary, CleanLibrarySaysSo) {
    openCatalogue({{{"present.stl", present}}, {}, {}});
    checkLibraryCallback(nullptr, nullptr);
    Fl_Window* window = checkWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(summary(window), "Every catalogued file is present.");
    EXPECT_TRUE(listed(window).empty());
    auto* remove = childLabelled<Fl_Button>(window, "Remove from Catalogue");
    ASSERT_NE(remove, nullptr);
    EXPECT_FALSE(remove->active());
}

// A removal that fails halfway lands nothing: no file and no link is gone.
TEST_F(GuiCheckLibrary, FailedRemovalLeavesTheCatalogueAsItWas) {
    // The trigger refuses file 3 alone. Files 2 and 3 are both to go, so even if file 2 is deleted
    // first, its deletion has to be undone.
    const std::string path = openFourFiles();
    runSql(path,
           "CREATE TRIGGER refuse BEFORE DELETE ON Files WHEN old.FileUID = 3 "
           "BEGIN SELECT RAISE(ABORT, 'refused by test'); END;");
    checkLibraryCallback(nullptr, nullptr);
    Fl_Window* window = checkWindow();
    ASSERT_NE(window, nullptr);
    ConsoleCapture console;
    // libraryAnswer is still 1, so the removal is confirmed and really tried.
    childLabelled<Fl_Button>(window, "Remove from Catalogue")->do_callback();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find("refused by test"), std::string::npos) << alerts[0];
    EXPECT_NE(alerts[0].find("no file was removed from the catalogue"), std::string::npos) << alerts[0];
    EXPECT_NE(console.err.find("Failed to remove files (deleteFiles): refused by test"), std::string::npos)
        << console.err;
    EXPECT_EQ(console.out.find("Removed"), std::string::npos) << console.out;
    EXPECT_EQ(rowsOf(path, "SELECT FileUID FROM Files ORDER BY FileUID"), (Texts{"1", "2", "3", "4"}));
    EXPECT_EQ(rowsOf(path, "SELECT COUNT(*) FROM FileTagIntersection"), Texts{"5"});
    // The window keeps its entries too, so that the user can try again.
    EXPECT_EQ(listed(window).size(), 3u);
}

// An unmounted share leaves its mount point empty, an unplugged drive not even
// that: their files are missing all together, and the window says where, so
// that they are not removed by mistake.
TEST_F(GuiCheckLibrary, FilesBelowAnAbsentOrEmptyFolderAreGroupedThereAndKeptUnlessChosen) {
    const std::filesystem::path nas = folder / "nas";  // the mount point, left empty
    const std::filesystem::path usb = folder / "usb";  // not there at all
    std::filesystem::create_directory(nas);
    // Keys follow this order: removed.stl is 2, the files below nas are 3 to 5 and the one below
    // usb is 6.
    const std::string path = openCatalogue({{{"present.stl", present},
                                             {"removed.stl", removed},
                                             {"a.stl", (nas / "models" / "deep" / "a.stl").string()},
                                             {"b.stl", (nas / "models" / "b.stl").string()},
                                             {"c.stl", (nas / "c.stl").string()},
                                             {"d.stl", (usb / "prints" / "d.stl").string()}},
                                            {"all"},
                                            {{1, 1}, {2, 1}, {3, 1}, {6, 1}}});
    ConsoleCapture console;
    checkLibraryCallback(nullptr, nullptr);
    Fl_Window* window = checkWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(summary(window), "5 catalogued files are missing.");
    // All three files are counted at nas, although nas/models and nas/models/deep are absent as
    // well: a group is named after the topmost folder that is missing or empty. removed.stl
    // belongs to no group, since its folder still holds present.stl.
    const std::string nasLine = "3 files below " + nas.string() +
                                ": the folder is missing or empty \xE2\x80\x94 a drive or share that is not connected?";
    const std::string usbLine = "1 file below " + usb.string() +
                                ": the folder is missing or empty \xE2\x80\x94 a drive or share that is not connected?";
    EXPECT_EQ(note(window), nasLine + "\n" + usbLine);
    EXPECT_EQ(listed(window).size(), 5u);
    EXPECT_NE(console.out.find(nasLine + "\n" + usbLine + "\n"), std::string::npos) << console.out;

    // The question names the folders and offers to leave their files alone.
    auto* remove = childLabelled<Fl_Button>(window, "Remove from Catalogue");
    ASSERT_NE(remove, nullptr);
    // Button 2 exists only while some missing files lie outside the groups, here removed.stl.
    libraryAnswer = 2;  // "Remove Others"
    remove->do_callback();
    EXPECT_EQ(
        libraryQuestions,
        Texts{"Remove 5 missing files from the catalogue? Their tags stay.\n4 of them lie below folders that are "
              "missing or empty, as a drive or share that is not connected leaves them:\n" +
              nas.string() + " (3 files)\n" + usb.string() +
              " (1 file)\n\"Remove Others\" removes only the 1 file outside them.|Cancel|Remove All|Remove Others"});
    // Only file 2 is gone; the four grouped files keep their rows.
    EXPECT_EQ(rowsOf(path, "SELECT FileUID FROM Files ORDER BY FileUID"), (Texts{"1", "3", "4", "5", "6"}));
    EXPECT_EQ(summary(window), "Removed 1 missing file from the catalogue. 4 catalogued files are missing.");
    EXPECT_EQ(note(window), nasLine + "\n" + usbLine);
    EXPECT_EQ(listed(window).size(), 4u);

    // Only grouped files are left: removing them all is the one choice besides Cancel.
    libraryQuestions.clear();
    libraryAnswer = 0;
    remove->do_callback();
    ASSERT_EQ(libraryQuestions.size(), 1u);
    // With no file outside the groups, \"Remove Others\" would remove nothing, so the third button
    // is not offered.
    EXPECT_EQ(libraryQuestions[0].substr(libraryQuestions[0].find('|')), "|Cancel|Remove All");
    EXPECT_EQ(rowsOf(path, "SELECT COUNT(*) FROM Files"), Texts{"5"});
    libraryAnswer = 1;
    remove->do_callback();
    EXPECT_EQ(rowsOf(path, "SELECT FileUID FROM Files ORDER BY FileUID"), Texts{"1"});
    // The last groups are gone with their files, and the note goes with them.
    EXPECT_EQ(note(window), "");
}

}  // namespace
