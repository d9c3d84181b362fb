/*
 * Drives the file list through clicks, key presses and direct callbacks, then checks what they
 * leave behind: the recorded lines in selectedFileLines, the highlighted lines, the tag text, the
 * menus raised and the model asked for. The base fixture opens a catalogue of three files, and
 * tests refer to those files by list line, counted from 1. The record and the highlights are
 * separate state outside the fixture, so loops over cases reset both by hand. A derived fixture
 * replaces PATH so that opening a folder runs a recording script.
 */
#include "GuiTestSupport.h"

#include <FL/Fl_Output.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include <chrono>
#include <fstream>
#include <thread>

#include "ui/FileList.h"
#include "viewer/FLTKObjectViewer.h"

using namespace guitest;

namespace {

using Names = std::vector<std::string>;
using Lines = std::vector<std::int32_t>;

std::string displayText() {
    // text() returns a malloc'ed copy that the caller owns, so it is copied into a string and
    // released with free, not delete.
    char* text = tagsForFileDisplay->buffer()->text();
    std::string copy = text;
    free(text);
    return copy;
}

class GuiFileClicks : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // Two files named cube.stl in different folders; only the second has tags.
        path = openCatalogue(
            {{{"cube.stl", "/m/one/cube.stl"}, {"cube.stl", "/m/two/cube.stl"}, {"cone.obj", "/m/cone.obj"}},
             {"shapes", "two"},
             {{2, 1}, {2, 2}, {3, 1}}});
    }
    std::string path;
};

TEST_F(GuiFileClicks, LeftClickSelectsTheLineAloneAndShowsItsOwnFilesTags) {
    clickFile(3, FL_LEFT_MOUSE);
    clickFile(2, FL_LEFT_MOUSE);
    EXPECT_EQ(selectedFileLines, Lines{2});
    EXPECT_TRUE(fileBrowser->selected(2));
    EXPECT_EQ(tagsOfSelectedFile, (Names{"shapes", "two"}));
    // The pane puts ", " after each name, the last one included, so the trailing separator is
    // expected.
    EXPECT_EQ(displayText(), "shapes, two, ");
    EXPECT_EQ(tagsForFileDisplay->box(), FL_UP_FRAME);
    EXPECT_EQ(tagsForFileDisplay->align(), FL_ALIGN_BOTTOM);

    clickFile(1, FL_LEFT_MOUSE);  // same name, other folder, no tags
    EXPECT_EQ(displayText(), "");
    EXPECT_TRUE(menus.empty());
}

TEST_F(GuiFileClicks, CtrlClicksToggleLinesAndCtrlLeftStillShowsTheFile) {
    clickFile(1, FL_LEFT_MOUSE);
    clickFile(3, FL_LEFT_MOUSE, true);
    EXPECT_EQ(selectedFileLines, (Lines{1, 3}));
    EXPECT_TRUE(fileBrowser->selected(1));
    EXPECT_TRUE(fileBrowser->selected(3));

    clickFile(2, FL_LEFT_MOUSE, true);
    EXPECT_EQ(displayText(), "shapes, two, ");
    clickFile(3, FL_LEFT_MOUSE, true);
    EXPECT_EQ(selectedFileLines, (Lines{1, 2}));
    EXPECT_FALSE(fileBrowser->selected(3));
    EXPECT_EQ(displayText(), "shapes, ");  // cone.obj: deselected, shown all the same

    // Ctrl with the right button toggles as well: {1, 2} becomes {1}, and no menu opens.
    clickFile(2, FL_RIGHT_MOUSE, true);
    EXPECT_EQ(selectedFileLines, Lines{1});
    EXPECT_FALSE(fileBrowser->selected(2));
    EXPECT_TRUE(menus.empty());
    EXPECT_EQ(displayText(), "shapes, ");  // a right click shows nothing

    fileBrowser->select(3, 1);  // Shift has no handling of its own: a plain click
    setRelease(FL_LEFT_MOUSE, 0);
    Fl::e_state = FL_SHIFT;
    // Calling the callback directly skips the list's own mouse handling, so only the callback's
    // treatment of Shift is tested.
    fileBrowser->do_callback();
    EXPECT_EQ(selectedFileLines, Lines{3});
}

// How the recorded lines came to be before the right click.
enum class Before { Nothing, Start, OneLine, SeveralLines, CtrlClickedAway };

// Expects the caller to have emptied both the record and the highlights; Start does nothing and
// relies on that.
void recordLines(Before before) {
    switch (before) {
        case Before::Nothing:  // a left click, then a refill of the list forgets it
            clickFile(1, FL_LEFT_MOUSE);
            typeInto(fileFilterInput, "");
            break;
        case Before::Start:
            break;
        case Before::OneLine:
            clickFile(1, FL_LEFT_MOUSE);
            break;
        case Before::SeveralLines:
            clickFile(1, FL_LEFT_MOUSE);
            clickFile(3, FL_LEFT_MOUSE, true);
            break;
        case Before::CtrlClickedAway:
            clickFile(1, FL_LEFT_MOUSE);
            // The second click toggles the line off again, so the record is empty although the
            // line was the last one clicked.
            clickFile(1, FL_LEFT_MOUSE, true);
            break;
    }
}

// A right click outside the recorded lines makes its line the record; one
// inside keeps them. What the list highlights is what Save tags, and "Open"
// and "Properties" act on the right-clicked line.
TEST_F(GuiFileClicks, RightClickChoosesItsLineUnlessItIsAmongTheRecordedOnes) {
    const Names single{"Open", "Open File", "Add Tags", "Properties", "Remove Tags…"};
    // Menus are compared as whole vectors, so the order of the entries counts as well as their
    // presence.
    const Names several{"Add Tags", "Remove Tags…"};
    // Indexed by list line, which starts at 1; entry 0 is only a filler.
    const std::string locations[] = {"", "/m/one/cube.stl", "/m/two/cube.stl", "/m/cone.obj"};
    struct Case {
        const char* what;
        Before before;
        int rightClicked;
        Lines record;
        Names menu;
    };
    const Case cases[] = {
        {"nothing recorded after a refill", Before::Nothing, 2, {2}, single},
        {"nothing recorded at start", Before::Start, 3, {3}, single},
        {"nothing recorded after Ctrl-clicking the line away", Before::CtrlClickedAway, 1, {1}, single},
        {"one recorded, right click on it", Before::OneLine, 1, {1}, single},
        {"one recorded, right click on another", Before::OneLine, 3, {3}, single},
        {"several recorded, right click on one of them", Before::SeveralLines, 3, {1, 3}, several},
        {"several recorded, right click on another", Before::SeveralLines, 2, {2}, single},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One click can run only one menu entry, so each case is set up afresh for each choice.
        for (const char* choice : {"Add Tags", "Properties"}) {
            if (c.menu == several && std::string(choice) == "Properties") continue;
            selectedFileLines.clear();
            fileBrowser->deselect();
            recordLines(c.before);
            menus.clear();
            // The menu is answered during the click, so the choice has to be in place before it.
            menuChoice = choice;
            clickFile(c.rightClicked, FL_RIGHT_MOUSE);
            EXPECT_EQ(selectedFileLines, c.record);
            EXPECT_EQ(highlightedFileLines(), c.record);
            ASSERT_EQ(menus.size(), 1u);
            EXPECT_EQ(menus[0], c.menu);

            if (std::string(choice) == "Properties") {
                Fl_Window* properties = onlyShown("Properties");
                ASSERT_NE(properties, nullptr);
                auto* location = childLabelled<Fl_Output>(properties, "Location:");
                ASSERT_NE(location, nullptr);
                EXPECT_EQ(location->value(), locations[c.rightClicked]);
            } else {
                // Each save uses a new tag, round0 to round6 over the seven cases, so a tag left
                // in the catalogue by an earlier case cannot satisfy a later one.
                const std::string tag = "round" + std::to_string(round++);
                ASSERT_NE(saveInAddTagsDialog(tag), nullptr);
                EXPECT_EQ(shownSaveResult().text, "Tags saved successfully");
                // Checks both directions: with the record {1, 3}, files 1 and 3 must carry the new
                // tag and file 2 must not. Files are looked up by location because two of them
                // share a name.
                for (int line = 1; line <= 3; ++line) {
                    const Names carried = tagsInCatalogue(path, locations[line]);
                    const bool chosen = std::find(c.record.begin(), c.record.end(), line) != c.record.end();
                    EXPECT_EQ(std::find(carried.begin(), carried.end(), tag) != carried.end(), chosen) << line;
                }
            }
            closeDialogs();
        }
    }
}

Lines highlightedFiles() {
    Lines lines;
    // Browser lines run from 1 to size() inclusive, and the result is in ascending order, so it
    // can be compared with a literal list.
    for (int line = 1; line <= fileBrowser->size(); ++line)
        if (fileBrowser->selected(line)) lines.push_back(line);
    return lines;
}

// The pane has no GL context in these tests, so a load it is asked for waits
// under its path: that path is the model the key showed.
std::string requestedModel() {
    return objectViewer->model->pendingLoad();
}

// Each stepping key moves to one line and shows it as a left click on it does:
// the record is that line alone, its tags show and its model is asked for.
TEST_F(GuiFileClicks, SteppingKeysShowTheLineTheyMoveTo) {
    const std::string locations[] = {"", "/m/one/cube.stl", "/m/two/cube.stl", "/m/cone.obj"};
    const std::string tags[] = {"", "", "shapes, two, ", "shapes, "};
    struct Case {
        const char* what;
        int from;  // line clicked first
        int key;
        int expected;
    };
    const Case cases[] = {
        {"Down", 1, FL_Down, 2},
        {"Down at the end", 3, FL_Down, 3},
        {"Up", 3, FL_Up, 2},
        {"Up at the top", 1, FL_Up, 1},
        {"End", 1, FL_End, 3},
        {"Home", 3, FL_Home, 1},
        {"Page Down", 1, FL_Page_Down, 3},
        {"Page Up", 3, FL_Page_Up, 1},
        {"Enter", 2, FL_Enter, 2},
        {"keypad Enter", 3, FL_KP_Enter, 3},
    };
    for (const Case& c : cases) {
        fileBrowser->deselect();
        selectedFileLines.clear();
        // Ctrl-clicks leave two lines highlighted and `from` the current one.
        clickFile(c.from, FL_LEFT_MOUSE, true);
        clickFile(c.from == 1 ? 3 : 1, FL_LEFT_MOUSE, true);
        clickFile(c.from, FL_LEFT_MOUSE, true);
        clickFile(c.from, FL_LEFT_MOUSE, true);
        tagsOfSelectedFile.clear();
        objectViewer->model->loadModelInBackground("/elsewhere.stl");
        pressKey(fileBrowser, c.key);
        EXPECT_EQ(fileBrowser->value(), c.expected) << c.what;
        EXPECT_EQ(selectedFileLines, Lines{c.expected}) << c.what;
        EXPECT_EQ(highlightedFiles(), Lines{c.expected}) << c.what;
        EXPECT_EQ(displayText(), tags[c.expected]) << c.what;
        EXPECT_EQ(requestedModel(), locations[c.expected]) << c.what;
    }
    EXPECT_TRUE(menus.empty());
}

// Shift and space keep the toolkit's meaning in the list and leave the record.
TEST_F(GuiFileClicks, ShiftedKeysAndSpaceLeaveTheRecord) {
    clickFile(1, FL_LEFT_MOUSE);
    // Serves as a marker: if either key showed a line, this path would be replaced by that line's
    // location.
    objectViewer->model->loadModelInBackground("/elsewhere.stl");
    pressKey(fileBrowser, FL_Down, FL_SHIFT);
    pressKey(fileBrowser, ' ');
    EXPECT_EQ(selectedFileLines, Lines{1});
    EXPECT_EQ(requestedModel(), "/elsewhere.stl");
}

// In the pane Page Down and Page Up step through "Files"; other keys stay the pane's.
TEST_F(GuiFileClicks, PaneStepsThroughTheFilesWithPageKeys) {
    clickFile(1, FL_LEFT_MOUSE);
    pressKey(objectViewer, FL_Page_Down);
    EXPECT_EQ(fileBrowser->value(), 2);
    EXPECT_EQ(selectedFileLines, Lines{2});
    EXPECT_EQ(displayText(), "shapes, two, ");
    EXPECT_EQ(requestedModel(), "/m/two/cube.stl");
    pressKey(objectViewer, FL_Page_Down);
    pressKey(objectViewer, FL_Page_Down);
    EXPECT_EQ(selectedFileLines, Lines{3});
    pressKey(objectViewer, FL_Page_Up);
    EXPECT_EQ(selectedFileLines, Lines{2});
    EXPECT_EQ(highlightedFiles(), Lines{2});

    // The pitch is read first because Down in the pane has to move the camera while the file
    // record stays as it was.
    const float pitch = camera.pitch;
    pressKey(objectViewer, FL_Down);
    EXPECT_NE(camera.pitch, pitch);
    EXPECT_EQ(selectedFileLines, Lines{2});
}

TEST_F(GuiFileClicks, NoCurrentLineIsIgnored) {
    fileBrowser->deselect();
    // An emptied list has no current line, so value() is 0 when the callback runs, and that 0 must
    // not end up in the record.
    fileBrowser->clear();
    setRelease(FL_LEFT_MOUSE, 0);
    fileBrowser->do_callback();
    EXPECT_TRUE(selectedFileLines.empty());
}

TEST_F(GuiFileClicks, TagTextBreaksBeforeANameThatWouldPassTwentyFiveBytes) {
    struct Case {
        Names tags;
        std::string expected;
    };
    // A name of 25 bytes stays on its line and pushes the next one down, while one of 26 gets a
    // break even when it comes first. Separators do not count in full: the two twelve-letter names
    // with ", " between them take 26 bytes and still share a line, and the break comes before "c".
    const Case cases[] = {
        {{"aaaaaa", "bbbbbbbb", "cccc"}, "aaaaaa, bbbbbbbb, cccc, "},
        {{std::string(26, 'x')}, "\n" + std::string(26, 'x') + ", "},
        {{std::string(25, 'x'), "y"}, std::string(25, 'x') + ", \ny, "},
        {{"aaaaaaaaaaaa", "bbbbbbbbbbbb", "c"}, "aaaaaaaaaaaa, bbbbbbbbbbbb, \nc, "},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // The text is built from tagsOfSelectedFile, so setting it directly tests the line breaks
        // without a catalogue entry for each case.
        tagsOfSelectedFile = c.tags;
        showTagsForFile(fileBrowser->window());
        EXPECT_EQ(displayText(), c.expected);
    }
}

// A stand-in file manager on PATH records how it was started.
#ifndef _WIN32  // Not on Windows: these cases put a stand-in xdg-open on the search path and cut at POSIX separators;
                // Windows opens folders through its shell.
class GuiOpenFolder : public GuiFileClicks {
protected:
    void SetUp() override {
        GuiFileClicks::SetUp();
        // Copied into a string at once, because the setenv below may invalidate the pointer that
        // getenv returns.
        savedPath = std::getenv("PATH");
        const auto bin = folder / "bin";
        std::filesystem::create_directories(bin);
        record = (folder / "record").string();
        std::ofstream script(bin / "xdg-open");
        // The script writes its argument count and first argument to a temporary file and then
        // renames it, so a reader that sees the record sees all of it. mv is called by its full
        // path because PATH will hold only the script's folder.
        script << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record << ".tmp'\n/bin/mv '" << record << ".tmp' '"
               << record << "'\n";
        // Closing flushes the script and ends the write access; Linux refuses to execute a file
        // that is still open for writing.
        script.close();
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        // Replaces PATH instead of extending it, so a real xdg-open cannot be started by mistake.
        setenv("PATH", bin.c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", savedPath.c_str(), 1);
        GuiFileClicks::TearDown();
    }
    std::string waitForRecord() {
        // The script runs in another process, so its result is polled for up to 200 times 25 ms,
        // or 5 seconds. After that the file fails to open and the empty string returned makes the
        // comparison fail instead of hanging.
        for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        std::ifstream in(record);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string savedPath, record;
};

TEST_F(GuiOpenFolder, OpenHandsTheFolderOverAsOneArgumentWithoutAShell) {
    // A shell would expand the $( ) and treat the quote and the space specially. The expected
    // record is a count of 1 and the folder unchanged, with only "/cube.stl" cut off.
    const std::string hostile = (folder / "$(touch pwned)" / "a\"b c").string();
    showFiles({{"cube.stl", hostile + "/cube.stl"}});
    menuChoice = "Open";
    clickFile(1, FL_RIGHT_MOUSE);
    EXPECT_EQ(waitForRecord(), "1\n" + hostile + "\n");
}

TEST_F(GuiOpenFolder, FailureToStartIsReported) {
    // Points PATH at a place without an xdg-open, so the start itself fails; TearDown puts the old
    // value back.
    setenv("PATH", (folder / "empty").c_str(), 1);
    menuChoice = "Open";
    ::testing::internal::CaptureStderr();
    clickFile(1, FL_RIGHT_MOUSE);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 can match only at the start, so this tests that the output begins with
    // the message.
    EXPECT_EQ(errors.rfind("Error opening folder: ", 0), 0u) << errors;
    EXPECT_NE(errors.find("/m/one"), std::string::npos) << errors;
}

#endif

TEST_F(GuiFileClicks, PropertiesShowsNameLocationSizeAndTags) {
    // The braces below close the stream so that the contents are on disk before the size is read.
    // Binary mode keeps each newline at one byte: 8 for the first line and 11 for the second give
    // the 19 expected below.
    const std::string location = (folder / "cube.stl").string();
    { std::ofstream(location, std::ios::binary) << "solid x\nendsolid x\n"; }
    runSql(path, "UPDATE Files SET FileLocation = ? WHERE FileUID = 2;", {location});
    // The list was filled before the update, so it is read again to pick up the new location.
    showFiles(databaseCalls->getAllFiles());
    menuChoice = "Properties";
    clickFile(2, FL_RIGHT_MOUSE);

    const auto windows = shownWindows("Properties");
    ASSERT_EQ(windows.size(), 1u);
    Fl_Window* window = windows[0];
    EXPECT_TRUE(window->modal());
    // A missing field gives "<missing>", so the check fails with a readable text instead of
    // dereferencing null.
    auto value = [&](const char* label) {
        auto* field = childLabelled<Fl_Output>(window, label);
        return field ? std::string(field->value()) : std::string("<missing>");
    };
    EXPECT_EQ(value("Name:"), "cube.stl");
    EXPECT_EQ(value("Location:"), location);
    EXPECT_EQ(value("Size:"), "19 bytes");
    // Unlike the pane, the dialog puts no separator after the last tag.
    EXPECT_EQ(value("Tags:"), "shapes, two");
    auto* close = childLabelled<Fl_Button>(window, "Close");
    ASSERT_NE(close, nullptr);
    close->do_callback();
    // The window is still read after Close, so the callback may hide it but must not destroy it on
    // the spot.
    EXPECT_FALSE(window->shown());
}

TEST_F(GuiFileClicks, DismissingTheMenuRunsNothing) {
    menuChoice = "";
    clickFile(3, FL_RIGHT_MOUSE);
    ASSERT_EQ(menus.size(), 1u);
    // first_window() is null only when no window at all is shown, so this covers every dialog and
    // also relies on the main window staying hidden here.
    EXPECT_EQ(Fl::first_window(), nullptr);
}

}  // namespace
