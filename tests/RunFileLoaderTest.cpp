// The import command through its real callback, on real folder trees.
#include <gtest/gtest.h>  // before FLTK: X11 headers define macros such as None

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <sqlite3.h>

#include <chrono>
#include <regex>
#include <set>
#include <sstream>

#include "ui/AppState.h"
#include "ui/FileList.h"
#include "ui/FileListBrowser.h"
#include "app/MainWindow.h"
#include "ProcessSupport.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "app/RunFileLoader.h"
#include "app/WindowPrompts.h"
#include "scan/RunSTLGrab.h"
#include "scan/ImportWatcher.h"
#include "ui/ImportProgressWindow.h"
#include "tests/FileIteratorTestTree.h"
#include "PromptsSupport.h"

using scantest::TempTree;
namespace fs = std::filesystem;

namespace {

// The line breaks are dropped and a final newline adds no empty entry, so "a\nb\n" gives {"a",
// "b"} and empty text gives no lines. A blank line in the middle is kept and counts.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

// Every line matches its pattern, in order, and there are no others.
void expectLines(const std::string& text, const std::vector<std::string>& patterns) {
    // The patterns are regular expressions matched against the whole line, so literal parentheses
    // in an expected line must be escaped.
    const std::vector<std::string> lines = linesOf(text);
    // A wrong count is recorded without stopping, so the loop still reports which of the shared
    // leading lines differ. The std::min there keeps both indexes in range.
    EXPECT_EQ(lines.size(), patterns.size()) << text;
    for (std::size_t i = 0; i < std::min(lines.size(), patterns.size()); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], std::regex(patterns[i]))) << "line " << i << ": " << lines[i];
}

struct CommandOutput {
    std::string out, err;
};

// The first digit must be 1 to 9, so a reading of 0 KB fails. The time line below does accept 0,
// since a small import can finish within a millisecond.
const std::string kMemoryLine = R"(Memory Usage \(in KB\): [1-9][0-9]* KB)";
const std::string kTimeLine = R"(It took this long to run the full file grab and display \(in milliseconds\): [0-9]+)";

// A fresh catalogue opened in a temporary working folder, the main window's
// widgets, and the command's chooser and alert replaced by recorders.
class ImportTest : public testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, but TearDown still runs, so
    // TearDown has to cope with a half-finished setup.
    void SetUp() override {
        // Built once and shared by the tests of this fixture. Whatever a test leaves in a widget
        // can therefore reach the next one unless it is reset.
        static MainWindow window = buildMainWindow(WindowSize{1010, 710});
        (void)window;
        resetAppState();
        diagnosticsFolder_.emplace(tree.root());
        // Holds back what opening the catalogue prints. It ends with SetUp, before runCommand
        // starts a capture of its own.
        ConsoleCapture quiet;
        ASSERT_EQ(databaseCalls->openDatabase((tree / "catalogue.db").string().c_str()), 0);
        databaseSelected = true;
        // The lambda reads chosenFolder when the command asks, not now, so a test may set or
        // change the folder at any time before runCommand.
        prompts_.onChooseFolder = [this](const std::string&) {
            ++chooserShown;
            return chosenFolder;
        };
        prompts_.onAlert = [this](const std::string& text) { alerts.push_back(text); };
        replacePrompts(&prompts_);
        // The progress window stays the real one by default. Tests that need to press "Cancel" or
        // record updates put their own watcher here before they run the command.
        prompts_.onWatchImport = [] { return WindowPrompts().watchImport(); };
    }
    void TearDown() override {
        // The program holds a plain pointer to prompts_, which dies with the fixture, so it is
        // taken back first.
        replacePrompts(nullptr);
        resetAppState();
        diagnosticsFolder_.reset();
    }

    // Runs the callback directly, as a menu choice would, and returns what it wrote to each
    // stream. The capture is stopped before its texts are read.
    CommandOutput runCommand() {
        ConsoleCapture capture;
        runFileLoaderCallback(nullptr, nullptr);
        capture.stop();
        return {capture.out, capture.err};
    }

    TempTree tree;
    // The answer of the replaced chooser, as a UTF-8 path. Empty stands for a cancelled dialog.
    std::optional<std::string> chosenFolder;
    int chooserShown = 0;
    std::vector<std::string> alerts;
    TestPrompts prompts_;

private:
    // Optional so that it can start in SetUp, once the tree exists, and end in TearDown while the
    // tree is still there.
    std::optional<DiagnosticsIn> diagnosticsFolder_;
};

}  // namespace

using GuiRunFileLoader = ImportTest;

#ifndef _WIN32  // Not on Windows: it expects the POSIX forms of the walked paths (no long-path prefix, '/').
// Five files go in and two are models, so the processed count (5) and the listed count (2) must
// differ. The accented and Japanese folder names carry non-ASCII text through paths, catalogue and
// tags.
TEST_F(GuiRunFileLoader, importsModelFilesRefreshesBothListsAndReportsInOrder) {
    for (const char* file : {"library/Modèles/日本/cube.stl", "library/other/part.obj", "library/readme.txt",
                             "library/Modèles/notes.md", "library/other/photo.png"})
        tree.file(file);
    // Old text is planted so that the empty file found at the end proves the import truncated it,
    // not merely that nothing was written.
    writeFile(tree / "output.txt", "left from before");
    chosenFolder = (tree / "library").u8string();
    const std::string top = *chosenFolder;

    const CommandOutput first = runCommand();
    expectLines(first.out, {kMemoryLine, kMemoryLine, "All files were successfully inserted.",
                            "Successfully inserted non-duplicate tags.", "At end of STL File Grab", kTimeLine,
                            "Files processed: 5"});
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(chooserShown, 1);
    EXPECT_EQ(filesProcessed, 5);
    // A set, because the order of the walk is not part of what is checked. It would hide a file
    // listed twice, which the browser's line count below catches.
    std::set<std::pair<std::string, std::string>> listed;
    for (const FileEntry& entry : allFiles) listed.insert({entry.fileName, entry.fileLocation});
    EXPECT_EQ(listed, (std::set<std::pair<std::string, std::string>>{{"cube.stl", top + "/Modèles/日本/cube.stl"},
                                                                     {"part.obj", top + "/other/part.obj"}}));
    // Compares addresses: with no filter set, the shown list is the full list itself and not a
    // copy.
    EXPECT_EQ(&shownFiles(), &allFiles);
    EXPECT_EQ(fileBrowser->size(), 2);
    // Folder names become tags, the chosen folder's own name included. Each is looked up singly,
    // so further tags would not fail this loop.
    const std::set<std::u16string> tags(allTags.begin(), allTags.end());
    for (const std::u16string& folderTag : {u"library", u"Modèles", u"日本", u"other"})
        EXPECT_EQ(tags.count(folderTag), 1u) << scantest::utf8(folderTag);
    EXPECT_EQ(tagBrowser->size(), static_cast<int>(allTags.size()));
    EXPECT_TRUE(fs::exists(tree / "output.txt"));
    EXPECT_EQ(readFile(tree / "output.txt"), "");

    // The same folder again: the same count, nothing new in the catalogue.
    const CommandOutput second = runCommand();
    // The count is 5 again and not 10, so it starts afresh with each run. The two "nothing to
    // insert" messages for files and intersections go to the error stream, the one for tags to
    // standard output.
    expectLines(second.out, {kMemoryLine, kMemoryLine, "No new tags to insert.", "At end of STL File Grab", kTimeLine,
                             "Files processed: 5"});
    expectLines(second.err,
                {"All files are either invalid or already exist in the database.", "No valid intersections to insert"});
    EXPECT_EQ(allFiles.size(), 2u);
    EXPECT_EQ(fileBrowser->size(), 2);
    EXPECT_EQ(tags, std::set<std::u16string>(allTags.begin(), allTags.end()));
}
#endif

// The first import runs unfiltered. Each round then sets a text filter, a tag filter, both or
// neither, and imports again to see which files the list ends up with.
TEST_F(GuiRunFileLoader, afterAnImportTheListShowsWhatTheFiltersOnScreenSay) {
    for (const char* file : {"library/a/gear.stl", "library/a/cog.obj", "library/b/gear-box.stl"}) tree.file(file);
    chosenFolder = (tree / "library").u8string();
    runCommand();
    // With both filters set a file must pass both: "gear" with tag "b" leaves gear-box.stl alone,
    // since gear.stl and gear-new.stl match the text but lie under "a". The last case, with
    // neither, shows all five.
    struct Case {
        const char* pattern;
        std::vector<std::string> tags;
        std::set<std::string> shown;
    } cases[] = {
        {"gear", {}, {"gear.stl", "gear-box.stl", "gear-new.stl"}},
        {"", {"a"}, {"gear.stl", "cog.obj", "gear-new.stl", "cog-new.obj"}},
        {"gear", {"b"}, {"gear-box.stl"}},
        {"", {}, {"gear.stl", "cog.obj", "gear-box.stl", "gear-new.stl", "cog-new.obj"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " " + std::to_string(c.tags.size()));
        // Setting the value from code does not fire the input's callback, so only the import that
        // follows can bring the list in line with it.
        fileFilterInput->value(c.pattern);
        selectedTags = c.tags;
        // New files under "a" come with the first round; later rounds find them there.
        tree.file("library/a/gear-new.stl");
        tree.file("library/a/cog-new.obj");
        runCommand();
        std::set<std::string> shown;
        // Browser lines count from 1 and the vector from 0. at() throws if the browser has more
        // lines than there are shown files.
        for (int line = 1; line <= fileBrowser->size(); ++line) shown.insert(shownFiles().at(line - 1).fileName);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(fileBrowser->size(), static_cast<int>(c.shown.size()));
    }
    // The input belongs to the shared window, so its text is cleared for the tests that follow.
    fileFilterInput->value("");
}

// The catalogue opened in SetUp is still open here, so it is the flag alone that makes the command
// refuse.
TEST_F(GuiRunFileLoader, withoutDatabaseOnlyAlertsAndNeverShowsTheChooser) {
    databaseSelected = false;
    const CommandOutput output = runCommand();
    EXPECT_EQ(alerts, std::vector<std::string>{"Please select or create a database before choosing a directory."});
    EXPECT_EQ(chooserShown, 0);
    EXPECT_EQ(output.out + output.err, "");
}

TEST_F(GuiRunFileLoader, cancelledChoiceWritesOneLineAndChangesNothing) {
    tree.file("library/a.stl");
    // This entry and the count of 7 are values the empty catalogue could not produce, so any
    // refresh or reset after the cancelled choice would show.
    allFiles = {FileEntry{"kept.stl", "/kept.stl"}};
    filesProcessed = 7;
    chosenFolder.reset();
    const CommandOutput output = runCommand();
    EXPECT_EQ(output.out, "Directory selection cancelled.\n");
    EXPECT_EQ(output.err, "");
    EXPECT_EQ(filesProcessed, 7);
    ASSERT_EQ(allFiles.size(), 1u);
    EXPECT_EQ(allFiles[0].fileName, "kept.stl");
    // Asks the catalogue itself, since the list in memory was filled by hand.
    EXPECT_TRUE(databaseCalls->getAllFiles().empty());
}

#ifndef _WIN32  // Not on Windows: it removes the catalogue while the program has it open, which Windows refuses.
TEST_F(GuiRunFileLoader, aFailedImportIsSaidInTheWindowAndStoresNothing) {
    tree.file("library/a.stl");
    tree.file("library/b.obj");
    chosenFolder = (tree / "library").u8string();
    // Waits 50 ms for a lock, so the failure comes quickly.
    databaseCalls->setBusyTimeout(50);
    const std::string locked =
        "The catalogue is locked by another program; nothing of this import was stored. Try again when it is free.";

    // Another program writes to the catalogue for longer than the import waits.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((tree / "catalogue.db").string().c_str(), &other), SQLITE_OK);
    // IMMEDIATE takes the write lock at once, where a plain BEGIN would take none until its first
    // statement. Other connections can then not start a write until the ROLLBACK below.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const CommandOutput failed = runCommand();
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // The walk completes and counts both files even though storing them fails, so the closing
    // lines still appear, without any "inserted" line.
    expectLines(failed.out, {kMemoryLine, kMemoryLine, "At end of STL File Grab", kTimeLine, "Files processed: 2"});
    expectLines(failed.err, {"Failed to begin transaction importBatch: database is locked", locked});
    EXPECT_EQ(alerts, std::vector<std::string>{locked});
    EXPECT_TRUE(allFiles.empty());
    EXPECT_EQ(fileBrowser->size(), 0);

    // Once it is free the same import lands, and the window says nothing more.
    const CommandOutput stored = runCommand();
    EXPECT_EQ(stored.err, "");
    // Still the one alert from the failed attempt.
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_EQ(allFiles.size(), 2u);

    // A catalogue file deleted behind the program's back takes no import either.
    tree.file("library/more/c.stl");
    // On POSIX systems a removed file stays usable through a connection that has it open, so
    // writes could seem to succeed and then vanish. The import must notice this and refuse.
    fs::remove(tree / "catalogue.db");
    runCommand();
    // Fatal if it fails, because the next check indexes the second alert.
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[1],
              "The catalogue file was deleted, moved or replaced since it was opened; nothing of this import was "
              "stored. Select the catalogue again.");
}
#endif

// The import alone needs no window.
TEST(RunSTLGrab, anOutputFileThatCannotBeOpenedIsReportedAndTheImportGoesOn) {
    TempTree tree;
    DiagnosticsIn diagnosticFiles(tree.root());
    fs::create_directory(tree / "output.txt");  // a folder cannot be opened as the file
    tree.file("library/a.stl");
    ConsoleCapture capture;
    ASSERT_EQ(databaseCalls->openDatabase((tree / "catalogue.db").string().c_str()), 0);
    // A leftover count: the result must be 1, not 4, which shows that the run starts its own
    // count.
    filesProcessed = 3;
    RunSTLGrab().run(scantest::wide(tree / "library"), *databaseCalls, filesProcessed);
    // Read while the connection is still open. It is closed before the temporary tree goes away,
    // as Windows will not delete an open file.
    const std::vector<FileEntry> catalogued = databaseCalls->getAllFiles();
    databaseCalls->closeConnection();
    capture.stop();
    EXPECT_EQ(filesProcessed, 1);
    EXPECT_EQ(catalogued.size(), 1u);
    const std::vector<std::string> errors = linesOf(capture.err);
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open file"});
    // The time and "Files processed" lines that follow this one in the command's output come from
    // the callback, so here it is the last.
    EXPECT_EQ(linesOf(capture.out).back(), "At end of STL File Grab");
}

namespace {

// The three tables row by row, for "nothing changed".
std::string catalogueContent(sqlite3* db) {
    std::string rows;
    for (const char* query : {"SELECT FileUID, FileName, FileLocation FROM Files ORDER BY FileUID",
                              "SELECT TagUID, TagName FROM Tags ORDER BY TagUID",
                              "SELECT FileUID, TagUID FROM FileTagIntersection ORDER BY FileUID, TagUID"}) {
        sqlite3_stmt* statement = nullptr;
        // If this fails, the statement stays null. Stepping it then returns an error instead of a
        // row, so the loop is skipped and finalizing null does nothing.
        EXPECT_EQ(sqlite3_prepare_v2(db, query, -1, &statement, nullptr), SQLITE_OK);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column) {
                // SQLite converts the number columns to text here. The pointer lasts only until
                // the next step or finalize, so it is copied at once, and it is null for an SQL
                // NULL, which a string cannot append.
                const unsigned char* text = sqlite3_column_text(statement, column);
                rows += text != nullptr ? reinterpret_cast<const char*>(text) : "NULL";
                rows += '|';
            }
            rows += '\n';
        }
        sqlite3_finalize(statement);
        rows += "--\n";
    }
    return rows;
}

// The real progress window, whose "Cancel" is pressed at the given call of
// the import: the n-th entry of the walk, or the n-th check while storing.
class PressCancel : public ImportWatcher {
public:
    PressCancel(Phase phase, int call) : phase_(phase), call_(call) {}
    bool keepGoing(Phase phase, std::int32_t filesSeen, std::int32_t modelsFound) override {
        // Calls are counted only in the chosen phase, because && skips the increment otherwise.
        // The count is 1 at the first such call, so 1 presses at once and 0 never presses. The
        // press comes before the window is asked, so this same call can already answer with the
        // cancel.
        if (phase == phase_ && ++calls_ == call_) window_.cancelButton()->do_callback();
        return window_.keepGoing(phase, filesSeen, modelsFound);
    }

private:
    ImportProgressWindow window_{mainWindow};
    Phase phase_;
    int call_;
    int calls_ = 0;
};

}  // namespace

// Two files are imported first so that there is something to preserve. Twenty new ones are then
// offered to four imports, each cancelled at a different point, and catalogue and lists are
// compared with the state before.
TEST_F(GuiRunFileLoader, cancelStoresNothingSaysSoAndLeavesTheLists) {
    for (const char* file : {"library/first/a.stl", "library/first/b.obj"}) tree.file(file);
    chosenFolder = (tree / "library").u8string();
    runCommand();
    for (int i = 0; i < 20; ++i) tree.file("library/second/part" + std::to_string(i) + ".stl");
    // Read through the program's own connection, which also sees its own uncommitted rows, so a
    // write left without a rollback would show up as a difference.
    const std::string before = catalogueContent(static_cast<SqliteStore&>(databaseCalls->store()).handle());
    const std::vector<FileEntry> listed = allFiles;
    const int tagLines = tagBrowser->size();

    using Phase = ImportWatcher::Phase;
    struct Case {
        const char* when;
        Phase phase;
        int call;
    };
    for (const Case& c :
         {Case{"during the walk", Phase::Walking, 6}, Case{"before the batch is read", Phase::Storing, 1},
          Case{"before the write", Phase::Storing, 2}, Case{"during the write", Phase::Storing, 3}}) {
        // Captures the case by reference, which is enough because the command runs within this
        // round. The prompt is replaced again after the loop.
        prompts_.onWatchImport = [&c] { return std::make_unique<PressCancel>(c.phase, c.call); };
        const CommandOutput output = runCommand();
        expectLines(output.out, {kMemoryLine, kMemoryLine, "Import cancelled: nothing was stored."});
        // An interrupted write says on the error stream which statement stopped.
        if (c.phase == Phase::Walking || c.call < 3)
            EXPECT_EQ(output.err, "") << c.when;
        else
            EXPECT_NE(output.err.find("interrupted"), std::string::npos) << output.err;
        EXPECT_EQ(catalogueContent(static_cast<SqliteStore&>(databaseCalls->store()).handle()), before) << c.when;
        EXPECT_EQ(allFiles, listed) << c.when;
        EXPECT_EQ(fileBrowser->size(), static_cast<int>(listed.size())) << c.when;
        EXPECT_EQ(tagBrowser->size(), tagLines) << c.when;
        EXPECT_TRUE(alerts.empty()) << c.when;
        if (c.phase == Phase::Walking) EXPECT_LT(filesProcessed, 22);  // stopped early
    }

    // Without a press the same import lands whole.
    prompts_.onWatchImport = [] { return std::make_unique<PressCancel>(Phase::Storing, 0); };
    const CommandOutput stored = runCommand();
    EXPECT_NE(stored.out.find("At end of STL File Grab"), std::string::npos) << stored.out;
    // The 2 files from the first import plus the 20 that the cancelled ones did not store.
    EXPECT_EQ(databaseCalls->getAllFiles().size(), 22u);
}

// The clock advances 10 ms at every look, as a slow share would make it: the
// window is brought up to date while the walk is still going, no more often
// than its interval, and says what it is doing.
TEST_F(GuiRunFileLoader, progressArrivesDuringALongWalk) {
    // Odd numbers become .stl, so each of the 4 folders holds 5 models among 10 files: 40 files
    // and 20 models in all.
    for (int folder = 0; folder < 4; ++folder)
        for (int i = 0; i < 10; ++i)
            tree.file("library/f" + std::to_string(folder) + "/m" + std::to_string(i) + (i % 2 ? ".stl" : ".txt"));
    chosenFolder = (tree / "library").u8string();
    // Shared ownership, because the clock function inside the watcher and this test both hold it,
    // and the prompt creates the watcher only when the command runs.
    auto fakeNow = std::make_shared<ImportProgressWindow::Clock::time_point>();
    struct Round {
        std::string phase, counts, elapsed;
    };
    auto rounds = std::make_shared<std::vector<Round>>();

    // Passes each call on to a real progress window and notes its texts only when that call
    // brought the window up to date.
    struct Recorder : ImportWatcher {
        Recorder(std::shared_ptr<ImportProgressWindow::Clock::time_point> now, std::shared_ptr<std::vector<Round>> seen)
            : window(mainWindow,
                     [now] {
                         *now += std::chrono::milliseconds(10);
                         return *now;
                     }),
              rounds(std::move(seen)) {}
        bool keepGoing(Phase phase, std::int32_t files, std::int32_t models) override {
            // The window's update counter is compared before and after the call, which tells a
            // real refresh from a call that came too soon.
            const int before = window.updates();
            const bool go = window.keepGoing(phase, files, models);
            if (window.updates() != before)
                rounds->push_back({window.phaseText(), window.countsText(), window.elapsedText()});
            return go;
        }
        ImportProgressWindow window;
        std::shared_ptr<std::vector<Round>> rounds;
    };
    prompts_.onWatchImport = [=] { return std::make_unique<Recorder>(fakeNow, rounds); };
    const CommandOutput output = runCommand();

    EXPECT_NE(output.out.find("Files processed: 40"), std::string::npos) << output.out;
    // About 50 looks at 10 ms each and a round every 40 ms or more: about
    // twelve while walking, most of them part-way through.
    std::size_t walking = 0, partWay = 0;
    for (const Round& round : *rounds) {
        if (round.phase != "Walking the folders...") continue;
        ++walking;
        // rfind with position 0 tests only the start of the text. A plain find for "0 files" would
        // also hit "10 files" and drop rounds that were part-way through.
        if (round.counts.rfind("0 files", 0) != 0 && round.counts.rfind("40 files", 0) != 0) ++partWay;
    }
    // Refreshing at each look would give around 50 rounds, so 14 allows some slack over the
    // expected twelve and still catches a missing interval.
    EXPECT_LE(walking, 14u);
    EXPECT_GE(partWay, 6u);
    // Fatal if it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE(rounds->empty());
    EXPECT_EQ(rounds->back().phase, "Storing in the catalogue...");
    EXPECT_EQ(rounds->back().counts, "40 files seen, 20 models found");
    EXPECT_NE(rounds->back().elapsed, "0.0 s elapsed");
}
