/*
 * Drives the About window, the Add Tags dialog with its result window, and the line wrapping of
 * alerts, using real FLTK widgets. The tag tests choose files by click or by setting the recorded
 * lines, open the dialog, save a text, and then compare the result window with what a catalogue
 * file on disk holds. Failures come from two places: the dialog refuses empty text or a missing
 * choice itself, while other reasons are taken from the catalogue's last write failure. That
 * reason therefore has to be read before another write replaces it. The wrapping test needs no
 * window and checks plain strings.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "app/AboutWindow.h"
#include "platform/Platform.h"
#include "ui/AddTagsDialog.h"
#include "ui/Dialogs.h"
#include "core/TextConversion.h"
#include "catalogue/sqlite/SqliteStore.h"

#include <FL/fl_draw.H>

using namespace guitest;

namespace {

using Names = std::vector<std::string>;

class GuiAbout : public GuiTest {};

// The first round closes with the button and the second through the window's own callback.
// Reaching the second round also proves that a hidden window can be shown again.
TEST_F(GuiAbout, ShowsTheModalFixedSizeWindowAgainAfterClosing) {
    for (int round = 0; round < 2; ++round) {
        aboutCallback(nullptr, nullptr);
        Fl_Window* about = onlyShown("About");
        ASSERT_NE(about, nullptr) << round;
        EXPECT_TRUE(about->modal());
        // In FLTK a window without a resizable widget keeps its size, which is how the fixed size
        // is tested.
        EXPECT_EQ(about->resizable(), nullptr);
        EXPECT_EQ(about->w(), 400);
        EXPECT_EQ(about->h(), 220);
        ASSERT_EQ(about->children(), 2);
        Fl_Widget* text = about->child(0);
        // The tests run beside the built program, whose folder has licenses.txt.
        const std::string folder = platform::executableFolder();
        ASSERT_TRUE(std::filesystem::is_regular_file(folder + "/licenses.txt"));
        EXPECT_EQ(licensesLocation(), folder);
        EXPECT_STREQ(text->label(),
                     ("This is a 3D file organizer and viewer.\n\nWritten By the Dravenmoss developers\nThanks to:\n"
                      "- FLTK (https://www.fltk.org)\n- SQLite\n- Assimp (See licenses.txt in\n   " +
                      folder + ")\n\nVersion 1.0")
                         .c_str());
        EXPECT_EQ(text->align(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
        EXPECT_LE(text->y() + text->h(), childLabelled<Fl_Button>(about, "Close")->y());
        auto* close = childLabelled<Fl_Button>(about, "Close");
        ASSERT_NE(close, nullptr);
        if (round == 0)
            close->do_callback();
        else
            about->do_callback();  // the title bar's close
        EXPECT_FALSE(about->shown());
    }
}

const char* const noFileChosen = "No file chosen: right-click a file, or Ctrl-click several, then Add Tags.";

class GuiAddTags : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        path = openCatalogue({{{"a.stl", "/m/a.stl"}, {"b.stl", "/m/b.stl"}, {"c.stl", "/m/c.stl"}}, {"old"}, {}});
    }
    // "Add Tags" from the context menu of line, then Save with text.
    Fl_Window* saveFromMenu(int line, const std::string& text) {
        openFromMenu(line);
        return saveInAddTagsDialog(text);
    }
    void openFromMenu(int line) {
        // Set before the click, because the right click opens the menu at once and this is the
        // answer it gets.
        menuChoice = "Add Tags";
        clickFile(line, FL_RIGHT_MOUSE);
    }
    // Save with text in the shown dialog; returns what the catalogue printed
    // on stdout (nothing when it was not called) and keeps stderr in errors.
    std::string saveQuietly(const std::string& text) {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        saveInAddTagsDialog(text);
        // Both captures have to be collected before the next call: GoogleTest allows one capture
        // per stream at a time.
        errors = ::testing::internal::GetCapturedStderr();
        return ::testing::internal::GetCapturedStdout();
    }
    std::string path, errors;
};

// A success carries no reason, so the comparison also fails if a reason is shown beside the green
// line.
const SaveResult saved{"Tags saved successfully", FL_GREEN, ""};

SaveResult failed(const std::string& reason) {
    return {"Failed to save tags", FL_RED, reason};
}

TEST_F(GuiAddTags, SavesTwoTagsToTwoCtrlSelectedFiles) {
    clickFile(1, FL_LEFT_MOUSE);
    clickFile(3, FL_LEFT_MOUSE, true);
    Fl_Window* dialog = saveFromMenu(3, "alpha, beta");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(menus.back(), (Names{"Add Tags", "Remove Tags…"}));

    EXPECT_EQ(shownSaveResult(), saved);
    EXPECT_EQ(tagsInCatalogue(path, "/m/a.stl"), (Names{"alpha", "beta"}));
    EXPECT_EQ(tagsInCatalogue(path, "/m/c.stl"), (Names{"alpha", "beta"}));
    EXPECT_TRUE(tagsInCatalogue(path, "/m/b.stl").empty());
    EXPECT_TRUE(selectedFilePaths.empty());
    // The dialog stays up with its text; the Tags list waits for its next fill.
    EXPECT_TRUE(dialog->shown());
    EXPECT_STREQ(childLabelled<Fl_Input>(dialog, "Tag:")->value(), "alpha, beta");
    // "alpha" and "beta" are already in the catalogue here, but saving does not refill the list.
    EXPECT_EQ(lines(tagBrowser), Names{"old"});

    Fl_Window* resultWindow = onlyShown("Tag Save Results");
    EXPECT_TRUE(resultWindow->modal());
    EXPECT_EQ(resultWindow->w(), 300);
    EXPECT_EQ(resultWindow->h(), 100);
    childLabelled<Fl_Button>(resultWindow, "OK")->do_callback();
    EXPECT_FALSE(resultWindow->shown());
    childLabelled<Fl_Button>(dialog, "Close")->do_callback();
    EXPECT_FALSE(dialog->shown());
}

TEST_F(GuiAddTags, EnterInTheFieldSavesAsTheSaveButtonDoes) {
    openFromMenu(2);
    Fl_Window* dialog = onlyShown("Add New Tag");
    ASSERT_NE(dialog, nullptr);
    auto* input = childLabelled<Fl_Input>(dialog, "Tag:");
    ASSERT_NE(input, nullptr);
    input->value("gamma");
    {
        ConsoleCapture quiet;
        // The key goes to the field itself, and no button is pressed, so the saved tag can only
        // come from Enter.
        pressKey(input, FL_Enter);
    }
    EXPECT_EQ(shownSaveResult(), saved);
    EXPECT_EQ(tagsInCatalogue(path, "/m/b.stl"), Names{"gamma"});
    EXPECT_TRUE(dialog->shown());
}

TEST_F(GuiAddTags, RightClickOnAnotherLineTagsThatLineWithTheTextAsTyped) {
    clickFile(1, FL_LEFT_MOUSE);
    ASSERT_NE(saveFromMenu(2, "gr\xC3\xBCn"), nullptr);
    EXPECT_EQ(shownSaveResult(), saved);
    EXPECT_EQ(tagsInCatalogue(path, "/m/b.stl"), Names{"gr\xC3\xBCn"});
    EXPECT_TRUE(tagsInCatalogue(path, "/m/a.stl").empty());
}

// Nothing to tag or nothing to tag with: the dialog says why itself, and the
// catalogue is not called.
TEST_F(GuiAddTags, EmptyTextOrNoChosenFileFailsWithoutCallingTheCatalogue) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::int32_t> record;
        std::string reason;
    };
    // Browser lines count from 1 and the list has three, so 4 lies past its end and 0 before its
    // start. When text and file are both missing, the text is reported first.
    const Case cases[] = {
        {"empty text", "", {1}, "No tag entered."},
        {"empty text, no file", "", {}, "No tag entered."},
        {"no file recorded", "alpha", {}, noFileChosen},
        {"recorded lines beyond the list", "alpha", {4, 0}, noFileChosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written directly instead of by a click, since no click could record a line that is not
        // in the list.
        selectedFileLines = c.record;
        showAddTagsDialog();
        // Empty output stands for a catalogue that was not called.
        EXPECT_EQ(saveQuietly(c.text), "");
        EXPECT_EQ(errors, "Failed to save tags: " + c.reason + "\n");
        EXPECT_EQ(shownSaveResult(), failed(c.reason));
        EXPECT_EQ(rowCount(path, "Tags"), 1);
        EXPECT_EQ(rowCount(path, "FileTagIntersection"), 0);
        EXPECT_TRUE(selectedFilePaths.empty());
        // The next round looks for the only shown window of its title, so this round's must be
        // gone.
        closeDialogs();
    }
}

TEST_F(GuiAddTags, FailureWindowGrowsToShowTheReasonBelowTheRedLine) {
    // Having no file chosen produces the longest reason of the dialog's own, which does not fit on
    // one line of a 300 pixel window.
    selectedFileLines.clear();
    showAddTagsDialog();
    saveQuietly("alpha");
    Fl_Window* window = onlyShown("Tag Save Results");
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->modal());
    EXPECT_EQ(window->w(), 300);
    ASSERT_EQ(window->children(), 3);
    Fl_Widget* first = window->child(0);
    Fl_Widget* reason = window->child(1);
    Fl_Widget* ok = window->child(2);
    EXPECT_STREQ(first->label(), "Failed to save tags");
    EXPECT_STREQ(reason->label(), noFileChosen);
    EXPECT_STREQ(ok->label(), "OK");
    // Top to bottom, none overlapping, all inside the window.
    EXPECT_LE(first->y() + first->h(), reason->y());
    EXPECT_LE(reason->y() + reason->h(), ok->y());
    EXPECT_LE(ok->y() + ok->h(), window->h());
    EXPECT_LE(reason->x() + reason->w(), window->w());
    // The reason is wrapped into its box: its height holds every line.
    int width = reason->w(), height = 0;
    // fl_measure uses the current font, so the label's font is set first. The width passed in is
    // the limit at which it wraps, and both variables come back as the measured size.
    fl_font(reason->labelfont(), reason->labelsize());
    fl_measure(reason->label(), width, height);
    EXPECT_LE(height, reason->h());
    EXPECT_LE(width, reason->w());
    EXPECT_TRUE(reason->align() & FL_ALIGN_WRAP);
    ok->do_callback();
    EXPECT_FALSE(window->shown());
}

TEST_F(GuiAddTags, CatalogueFailureIsShownInRed) {
    clickFile(1, FL_LEFT_MOUSE);
    openFromMenu(1);
    // Closed only after the dialog is open, so that choosing the file still works and the save
    // alone meets the missing connection.
    databaseCalls->closeConnection();
    saveQuietly("alpha");
    EXPECT_EQ(shownSaveResult(), failed(databaseCalls->lastWriteFailure()));
}

// A catalogue that takes no write: the window says why, in the catalogue's words.
TEST_F(GuiAddTags, ReadOnlyCatalogueShowsTheCataloguesReason) {
    sqlite3* readOnly = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &readOnly, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // The cast is unchecked and holds because openCatalogue opened an SQLite file. From here on
    // the window works through the read-only handle, while rowCount reads the same file by its
    // path.
    static_cast<SqliteStore&>(databaseCalls->store()).adopt(readOnly);
    clickFile(1, FL_LEFT_MOUSE);
    openFromMenu(1);
    saveQuietly("alpha");
    // Checked first, because two empty reasons would also compare equal below.
    EXPECT_FALSE(databaseCalls->lastWriteFailure().empty());
    EXPECT_EQ(shownSaveResult(), failed(databaseCalls->lastWriteFailure()));
    EXPECT_EQ(rowCount(path, "Tags"), 1);
}

// Texts that hold no tag once trimmed, and a save whose file has left the
// catalogue, link nothing: never the green success.
TEST_F(GuiAddTags, SaveThatLinksNothingIsAFailure) {
    struct Case {
        const char* what;
        std::string text;
        bool fileRemoved;
    };
    const Case cases[] = {
        {"commas and blanks", ",,, ,", false},
        {"blanks", "   ", false},
        {"tabs and line breaks", "\t, \t\n ,\r", false},
        {"the chosen file left the catalogue", "alpha", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fileRemoved) runSql(path, "DELETE FROM Files WHERE FileLocation = '/m/b.stl';");
        const int links = rowCount(path, "FileTagIntersection");
        clickFile(2, FL_LEFT_MOUSE);
        openFromMenu(2);
        saveQuietly(c.text);
        EXPECT_FALSE(databaseCalls->lastWriteFailure().empty());
        EXPECT_EQ(shownSaveResult(), failed(databaseCalls->lastWriteFailure()));
        EXPECT_EQ(rowCount(path, "FileTagIntersection"), links);
        closeDialogs();
    }
    // The text after the table name becomes part of the query. It counts tags that are empty once
    // blanks, tabs (9), line feeds (10) and carriage returns (13) are trimmed, so a stored tag of
    // mere whitespace would show.
    EXPECT_EQ(rowCount(path, "Tags WHERE trim(TagName, ' ' || char(9, 10, 13)) = ''"), 0);
}

TEST_F(GuiAddTags, DialogIsModalResizableAndHidesOnTitleBarClose) {
    showAddTagsDialog();
    Fl_Window* dialog = onlyShown("Add New Tag");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->modal());
    EXPECT_EQ(dialog->resizable(), dialog);
    EXPECT_EQ(dialog->w(), 300);
    EXPECT_EQ(dialog->h(), 150);
    EXPECT_EQ(childLabelled<Fl_Input>(dialog, "Tag:")->align(), FL_ALIGN_LEFT);
    // Calling the window's callback is what FLTK does when the title bar's close is used.
    dialog->do_callback();
    EXPECT_FALSE(dialog->shown());
}

}  // namespace

TEST(AlertText, LongLinesWrapAtBlanksAndLongWordsAfterASlash) {
    const std::string refusal =
        "Could not connect to the catalogue server: connection to server on socket \"/tmp/very/long/socket/folder/"
        "that/goes/on/and/on/and/on/.s.PGSQL.5432\" failed: FATAL:  password authentication failed for user "
        "\"dm_password\" — versuchen Sie es später noch einmal, 日本語のメッセージもここにあります";
    // The 200 letters offer neither a blank nor a slash, so at 80 columns they must be cut inside
    // the word, into three lines or more.
    struct Case {
        std::string text;
        std::size_t columns;
    } cases[] = {{refusal, 80}, {refusal, 20}, {"short\n\nlines stay\n", 80}, {std::string(200, 'x'), 80}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 30) + " / " + std::to_string(c.columns));
        const std::string wrapped = wrapForAlert(c.text, c.columns);
        std::size_t longest = 0;
        std::string joined;
        // Walks the lines, the last of which has no line break: find then gives npos, and min
        // turns it into the size that ends the loop. "short\n\nlines stay\n" gives "short", an
        // empty line, "lines stay" and a final empty line.
        for (std::size_t start = 0;;) {
            const std::size_t end = std::min(wrapped.find('\n', start), wrapped.size());
            // Widths are counted in UTF-16 units and not bytes: "ä" is two bytes and a Japanese
            // character here three, yet each counts as one column.
            const std::u16string line = utf8ToWide(wrapped.substr(start, end - start));
            longest = std::max(longest, line.size());
            joined += wrapped.substr(start, end - start);
            if (end == wrapped.size()) break;
            start = end + 1;
        }
        EXPECT_LE(longest, c.columns) << wrapped;
        // Nothing lost or split inside a character: only blanks became line breaks.
        std::string original = c.text;
        original.erase(
            std::remove_if(original.begin(), original.end(), [](char ch) { return ch == ' ' || ch == '\n'; }),
            original.end());
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, original);
        // A line break placed inside a multi-byte character would leave broken UTF-8, which would
        // not come through the conversion there and back unchanged.
        EXPECT_EQ(wideToUtf8(utf8ToWide(wrapped)), wrapped);
    }
    EXPECT_EQ(wrapForAlert("short\n\nlines stay\n"), "short\n\nlines stay\n");
    // A path longer than a line breaks after one of its '/'.
    EXPECT_NE(wrapForAlert(refusal, 20).find("/\n"), std::string::npos) << wrapForAlert(refusal, 20);
}
