// The main window as start-up builds it, checked through the real widgets.
#include <gtest/gtest.h>  // before FLTK: X11 headers define macros such as None

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Tooltip.H>

#include <cstring>

#include "TestSupport.h"
#include "ui/AppState.h"
#include "ui/FileListBrowser.h"
#include "app/MainWindow.h"
#include "viewer/FLTKObjectViewer.h"

namespace {

struct Geometry {
    int x, y, w, h;
};

// ASSERT_NE returns from this helper only, not from the test that called it. The trace adds the
// widget's label to each failure, since the numbers alone would not tell which widget is
// misplaced.
void expectGeometry(const Fl_Widget* widget, Geometry g) {
    ASSERT_NE(widget, nullptr);
    SCOPED_TRACE(widget->label() ? widget->label() : "(no label)");
    EXPECT_EQ(widget->x(), g.x);
    EXPECT_EQ(widget->y(), g.y);
    EXPECT_EQ(widget->w(), g.w);
    EXPECT_EQ(widget->h(), g.h);
}

// A widget without a label returns null here, and a std::string must not be built from null, so it
// becomes an empty string.
std::string labelOf(const Fl_Widget* widget) {
    return widget->label() ? widget->label() : "";
}

}  // namespace

TEST(GuiMainWindow, WidgetsStandWhereAndAsTheyShould) {
    // The tooltip settings are global to FLTK rather than part of a window, so the checks near the
    // end read them back through Fl_Tooltip and Fl::option.
    applyTooltipSettings();
    MainWindow main = buildMainWindow(WindowSize{1010, 710});
    Fl_Double_Window* window = main.window;
    EXPECT_STREQ(window->label(), "Dravenmoss");
    EXPECT_EQ(window->w(), 1010);
    EXPECT_EQ(window->h(), 710);
    // A window that is its own resizable makes FLTK scale all its children along with it.
    EXPECT_EQ(window->resizable(), window);

    expectGeometry(main.menuBar, {0, 0, 1010, 25});
    expectGeometry(objectViewer, {500, 30, 500, 580});
    EXPECT_STREQ(objectViewer->label(), "3dObject Viewer");
    expectGeometry(main.captionBox, {20, 30, 160, 30});
    EXPECT_EQ(labelOf(main.captionBox), "Database Currently Loaded: ");
    expectGeometry(databaseNameBox, {180, 30, 100, 30});
    EXPECT_EQ(labelOf(databaseNameBox), "None");
    EXPECT_EQ(databaseNameBox->box(), FL_UP_BOX);
    EXPECT_EQ(databaseNameBox->align(), FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    EXPECT_EQ(databaseNameBox->labelsize(), 12);

    expectGeometry(fileBrowser, {270, 70, 200, 500});
    EXPECT_EQ(labelOf(fileBrowser), "Files");
    EXPECT_EQ(fileBrowser->color(), FL_WHITE);
    EXPECT_EQ(fileBrowser->selection_color(), FL_BLUE);
    EXPECT_EQ(fileBrowser->box(), FL_UP_BOX);
    EXPECT_NE(fileBrowser->callback(), nullptr);

    expectGeometry(fileFilterInput, {20, 500, 200, 20});
    EXPECT_EQ(labelOf(fileFilterInput), "File Filter:");
    EXPECT_EQ(fileFilterInput->align(), FL_ALIGN_TOP);
    // With FL_WHEN_CHANGED the input's callback runs at each edit, so filtering does not wait for
    // Enter or a loss of focus.
    EXPECT_EQ(fileFilterInput->when(), FL_WHEN_CHANGED);
    expectGeometry(tagBrowser, {20, 70, 200, 200});
    EXPECT_EQ(labelOf(tagBrowser), "Tags");
    EXPECT_EQ(tagBrowser->selection_color(), FL_BLUE);
    expectGeometry(tagFilterInput, {20, 450, 200, 20});
    EXPECT_EQ(labelOf(tagFilterInput), "Tag Filter:");
    EXPECT_EQ(tagFilterInput->when(), FL_WHEN_CHANGED);
    expectGeometry(selectedTagsBrowser, {20, 300, 200, 100});
    EXPECT_EQ(labelOf(selectedTagsBrowser), "Selected Tags");
    expectGeometry(tagsForFileDisplay, {270, 600, 200, 100});
    EXPECT_EQ(labelOf(tagsForFileDisplay), "Tags for File");
    // Under its box from the start, where it overlaps nothing ("Files" ends above it).
    EXPECT_EQ(tagsForFileDisplay->align(), FL_ALIGN_BOTTOM);
    EXPECT_EQ(tagsForFileDisplay->box(), FL_UP_FRAME);

    // Every widget lies inside the configured window.
    for (int i = 0; i < window->children(); ++i) {
        // Right and bottom edges are compared with the window's size: the viewer ends at 500 + 500
        // = 1000 of 1010 across, and the tags display at 600 + 100 = 700 of 710 down.
        const Fl_Widget* child = window->child(i);
        EXPECT_LE(child->x() + child->w(), window->w()) << labelOf(child);
        EXPECT_LE(child->y() + child->h(), window->h()) << labelOf(child);
    }

    // The five help boxes, in creation order, with their tooltips.
    struct Help {
        // Position and size of the box, matched by index with the boxes found below, so the order
        // of this table must follow the order in which the window adds them.
        Geometry where;
        // Only the beginning of the tooltip, so that wording further on can change without
        // touching this table.
        const char* tooltipStart;
    } helps[] = {
        {{485, 30, 10, 10}, "Use WASDQE keys when the render window has focus to rotate the 3dObject.\nHold the left"},
        {{10, 30, 10, 10}, "This shows the current database you're working out of"},
        {{260, 70, 10, 10}, "This is a list of all files loaded into selected database. Left click on one"},
        {{10, 500, 10, 10}, "This will filter the file list displayed based on if any kind of match can be found"},
        {{10, 70, 10, 10}, "This shows a list of tags loaded into the selected database. Double click on a tag"},
    };
    // The help boxes have no global pointers here, so they are recognised by their "?" label.
    // Children are visited in the order they were added.
    std::vector<const Fl_Widget*> boxes;
    for (int i = 0; i < window->children(); ++i) {
        if (labelOf(window->child(i)) == "?") boxes.push_back(window->child(i));
    }
    // This has to stop the test when the count differs, because the loop below uses the same index
    // for helps, which has exactly five entries.
    ASSERT_EQ(boxes.size(), 5u);
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        expectGeometry(boxes[i], helps[i].where);
        ASSERT_NE(boxes[i]->tooltip(), nullptr);
        // Comparing over the length of the expected start makes this a prefix check, and the whole
        // tooltip is printed when it fails.
        EXPECT_EQ(std::strncmp(boxes[i]->tooltip(), helps[i].tooltipStart, std::strlen(helps[i].tooltipStart)), 0)
            << boxes[i]->tooltip();
        EXPECT_EQ(boxes[i]->labelfont(), FL_HELVETICA_BOLD);
        EXPECT_EQ(boxes[i]->labelsize(), 9);
        EXPECT_EQ(boxes[i]->labelcolor(), FL_BLUE);
        EXPECT_EQ(boxes[i]->box(), FL_NO_BOX);
    }
    // Index 2 is the help box beside the file list, the one tooltip that is compared in full.
    EXPECT_STREQ(boxes[2]->tooltip(),
                 "This is a list of all files loaded into selected database. Left click on one to display the 3d "
                 "object in the render window.\nRight click on a file to get options to add tags and open the "
                 "directory location of the file.");

    // Menu items in order, each with its callback.
    const char* paths[] = {"File/Run File Loader", "File/Select Database", "File/Check Library", "About/About"};
    // find_item takes the whole path with its submenu and returns null if a part of it does not
    // exist, so a renamed menu fails here with its path.
    for (const char* path : paths) {
        const Fl_Menu_Item* item = main.menuBar->find_item(path);
        ASSERT_NE(item, nullptr) << path;
        EXPECT_NE(item->callback(), nullptr) << path;
    }
    // Indexes in the menu bar's flat item array grow from top to bottom, so a smaller index means
    // the item stands higher in the File menu.
    EXPECT_LT(main.menuBar->find_index("File/Run File Loader"), main.menuBar->find_index("File/Select Database"));
    EXPECT_LT(main.menuBar->find_index("File/Select Database"), main.menuBar->find_index("File/Check Library"));

    EXPECT_FLOAT_EQ(Fl_Tooltip::delay(), 0.1f);
    EXPECT_EQ(Fl_Tooltip::color(), FL_YELLOW);
    EXPECT_EQ(Fl_Tooltip::textcolor(), FL_RED);
    EXPECT_TRUE(Fl::option(Fl::OPTION_SHOW_TOOLTIPS));

    // The addresses are compared, not the contents: before a filter is applied, the shown list
    // must be allFiles itself and not a copy that happens to be equal.
    EXPECT_EQ(&shownFiles(), &allFiles);
    EXPECT_EQ(fileBrowser->size(), 0);
    EXPECT_EQ(tagBrowser->size(), 0);
}

TEST(MainWindowSize, BadSizeValuesAreReportedAndReplaced) {
    TempDir dir;
    // Width and height are judged separately, so one bad value leaves the other in force. Leading
    // digits count, so "1200px" gives 1200. 99999999999 does not fit a 32-bit int and is reported
    // as no whole number, while 2147483647 fits and is reported as too large. The upper limit is
    // inclusive: 16384 is kept and 16385 falls back to 800. A missing key falls back without a
    // message, an empty value with one.
    struct {
        const char* content;
        int width, height;
        const char* error;
    } cases[] = {
        {"[Window]\nwidth = 1024\nheight=768\n", 1024, 768, ""},
        {"", 800, 600, ""},
        {"[Window]\nwidth=abc\nheight=\n", 800, 600,
         "Ignoring width = \"abc\" in config.ini: not a whole number; using 800\n"
         "Ignoring height = \"\" in config.ini: not a whole number; using 600\n"},
        {"[Window]\nwidth=99999999999\n", 800, 600,
         "Ignoring width = \"99999999999\" in config.ini: not a whole number; using 800\n"},
        {"[Window]\nwidth=1200px\n", 1200, 600, ""},
        {"[Window]\nwidth = -5\nheight = 0\n", 800, 600,
         "Ignoring width = \"-5\" in config.ini: not a positive whole number; using 800\n"
         "Ignoring height = \"0\" in config.ini: not a positive whole number; using 600\n"},
        {"[Window]\nwidth=-0\nheight=+0px\n", 800, 600,
         "Ignoring width = \"-0\" in config.ini: not a positive whole number; using 800\n"
         "Ignoring height = \"+0px\" in config.ini: not a positive whole number; using 600\n"},
        {"[Window]\nwidth=16384\nheight=1\n", 16384, 1, ""},
        {"[Window]\nwidth=16385\nheight=2147483647\n", 800, 600,
         "Ignoring width = \"16385\" in config.ini: too large (more than 16384 pixels); using 800\n"
         "Ignoring height = \"2147483647\" in config.ini: too large (more than 16384 pixels); using 600\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        writeFile(dir.path() / "config.ini", c.content);
        ConsoleCapture console;
        auto size = readWindowSize(dir.str("config.ini"));
        // Capturing ends before the checks, so that their own output goes to the real console and
        // console.err is complete.
        console.stop();
        // Even an empty config.ini yields a size, made up of the defaults 800 and 600.
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, c.width);
        EXPECT_EQ(size->height, c.height);
        EXPECT_EQ(console.err, c.error);
    }
}

TEST(MainWindowConfig, LibraryExtensionsComeFromTheLibrarySection) {
    TempDir dir;
    const std::vector<std::u16string> standard = {u".stl", u".obj"};
    // Names are separated by blanks, given a leading dot if they have none and put in lower case,
    // so ".PLY" becomes ".ply". An empty value or a semicolon rejects the whole list, with a
    // message. Section names are case-sensitive: [library] is not the section looked for, so the
    // standard list applies silently.
    struct {
        const char* content;
        std::vector<std::u16string> extensions;
        bool reported;
    } cases[] = {
        {"[Window]\nwidth = 1024\n", standard, false},
        {"[Library]\nextensions = stl obj 3mf ply\n", {u".stl", u".obj", u".3mf", u".ply"}, false},
        {"[Library]\nextensions = .PLY\n", {u".ply"}, false},
        {"[Library]\nextensions =\n", standard, true},
        {"[Library]\nextensions = stl;obj\n", standard, true},
        {"[library]\nextensions = ply\n", standard, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        writeFile(dir.path() / "config.ini", c.content);
        ConsoleCapture console;
        const auto extensions = readLibraryExtensions(dir.str("config.ini"));
        console.stop();
        EXPECT_EQ(extensions, c.extensions);
        EXPECT_EQ(console.err.empty(), !c.reported) << console.err;
    }
}

TEST(MainWindowConfig, TheLargestModelComesFromTheViewSection) {
    TempDir dir;
    // The setting counts units of 2^20 bytes, so 2048 becomes 2,147,483,648. That is already one
    // more than a signed 32-bit int can hold, hence the 64-bit type before the shift.
    const std::uint64_t standard = std::uint64_t{2048} << 20;
    // 4096 gives 4,294,967,296 bytes, which needs more than 32 bits, so this case would fail if
    // the value were narrowed on its way. Zero and words fall back to the standard with a message;
    // a missing key falls back without one.
    const struct {
        const char* content;
        std::uint64_t bytes;
        bool reported;
    } cases[] = {
        {"[Window]\nwidth = 1024\n", standard, false},
        {"[View]\nlargest_model_mb = 4096\n", std::uint64_t{4096} << 20, false},
        {"[View]\nlargest_model_mb = 0\n", standard, true},
        {"[View]\nlargest_model_mb = lots\n", standard, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        writeFile(dir.path() / "config.ini", c.content);
        ConsoleCapture console;
        EXPECT_EQ(readLargestModelBytes(dir.str("config.ini")), c.bytes);
        console.stop();
        EXPECT_EQ(console.err.empty(), !c.reported) << console.err;
    }
}
