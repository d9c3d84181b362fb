// The pane's View settings (up axis, bed grid) from config.ini and the menu, and the
// line below the pane that names the model it shows.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/fl_draw.H>

#include <chrono>
#include <fstream>

#include "ModelFixtures.h"
#include "TestSupport.h"
#include "app/MainWindow.h"
#include "app/PaneViewCommands.h"
#include "ui/AppState.h"
#include "ui/StatusLine.h"
#include "viewer/FLTKObjectViewer.h"

namespace {

// The window is built at the first call and then shared by the tests of this process, so a test
// that changes it must put it back. FLTK sets up the OpenGL pane while its loop runs, hence the
// waiting; after 30 seconds it gives up, and the tests go on without that setup.
MainWindow& shownMainWindow() {
    static MainWindow built = [] {
        MainWindow main = buildMainWindow(WindowSize{1010, 710});
        main.window->show();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!objectViewer->isGLInitialized() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.05);
        return main;
    }();
    return built;
}

// A missing item also counts as not marked, which is why the menu test first asserts that the
// three items exist.
bool marked(const char* path) {
    const Fl_Menu_Item* item = shownMainWindow().menuBar->find_item(path);
    return item != nullptr && item->value() != 0;
}

}  // namespace

TEST(PaneViewSettings, UpAxisAndBedGridComeFromTheViewSection) {
    TempDir folder;
    struct Case {
        const char* text;
        UpAxis up;
        bool grid;
        const char* err;
    };
    // Values are case-sensitive: "Y" is refused and z used, although "y" is accepted. In the last
    // case both keys are bad, and each falls back by itself with its own message, grid before up.
    const Case cases[] = {
        {"[Window]\nwidth = 800\n", UpAxis::Z, false, ""},
        {"[View]\nup = z\ngrid = on\n", UpAxis::Z, true, ""},
        {"[View]\nup = y\ngrid = off\n", UpAxis::Y, false, ""},
        {"[View]\nup = Y\ngrid = yes\n", UpAxis::Z, false,
         "Ignoring grid = \"yes\" in config.ini: neither on nor off; using off\n"
         "Ignoring up = \"Y\" in config.ini: neither z nor y; using z\n"},
    };
    for (const Case& c : cases) {
        const std::string ini = folder.str("config.ini");
        // The temporary stream closes at the end of the statement, so readPaneView finds the
        // complete text.
        std::ofstream(ini) << c.text;
        ConsoleCapture console;
        const PaneView view = readPaneView(ini);
        EXPECT_EQ(view.up, c.up) << c.text;
        EXPECT_EQ(view.bedGrid, c.grid) << c.text;
        EXPECT_EQ(console.err, c.err) << c.text;
    }
    ConsoleCapture console;
    const PaneView none = readPaneView(folder.str("absent.ini"));
    EXPECT_EQ(none.up, UpAxis::Z) << "the program itself refuses to start without one";
    EXPECT_FALSE(none.bedGrid);
}

TEST(PaneViewMenu, SettingsShowInTheMenuAndTheMenuChangesThePaneAtOnce) {
    MainWindow& main = shownMainWindow();
    ASSERT_NE(main.menuBar->find_item("View/Up Axis/Z"), nullptr);
    ASSERT_NE(main.menuBar->find_item("View/Up Axis/Y"), nullptr);
    ASSERT_NE(main.menuBar->find_item("View/Bed Grid"), nullptr);

    // One call has to set both the viewer and the marks in the menu; values other than the
    // defaults are used so that a call without effect would show.
    applyPaneView(main.menuBar, PaneView{UpAxis::Y, true});
    EXPECT_EQ(objectViewer->upAxis, UpAxis::Y);
    EXPECT_TRUE(objectViewer->showBedGrid);
    EXPECT_FALSE(marked("View/Up Axis/Z"));
    EXPECT_TRUE(marked("View/Up Axis/Y"));
    EXPECT_TRUE(marked("View/Bed Grid"));

    // picked does what a user's click does: it updates the item's mark and runs its callback, so
    // the pane changes without another call.
    main.menuBar->picked(main.menuBar->find_item("View/Up Axis/Z"));
    EXPECT_EQ(objectViewer->upAxis, UpAxis::Z);
    EXPECT_TRUE(marked("View/Up Axis/Z"));
    EXPECT_FALSE(marked("View/Up Axis/Y")) << "one of the two";
    main.menuBar->picked(main.menuBar->find_item("View/Bed Grid"));
    EXPECT_FALSE(objectViewer->showBedGrid);
    EXPECT_FALSE(marked("View/Bed Grid"));
    // Y is chosen again so that the reset on the next line has something to change. That reset
    // also leaves the shared window at its defaults.
    main.menuBar->picked(main.menuBar->find_item("View/Up Axis/Y"));
    EXPECT_EQ(objectViewer->upAxis, UpAxis::Y);
    applyPaneView(main.menuBar, PaneView{});
    EXPECT_EQ(objectViewer->upAxis, UpAxis::Z);
    EXPECT_TRUE(marked("View/Up Axis/Z"));
}

TEST(StatusLine, CutsTheTextFromTheLeftKeepingItsEnd) {
    // One unit a byte, so widths can be read off the texts ("…" counts its three bytes).
    const auto bytes = [](const std::string& text) { return double(text.size()); };
    struct Case {
        std::string text;
        std::size_t keep;
        double width;
        std::string shown;
    };
    const Case cases[] = {
        {"/m/Ford/mustang.stl - 4 mm", 7, 100, "/m/Ford/mustang.stl - 4 mm"},
        {"/m/Ford/mustang.stl - 4 mm", 7, 26, "/m/Ford/mustang.stl - 4 mm"},
        {"/m/Ford/mustang.stl - 4 mm", 7, 25, "\u2026ord/mustang.stl - 4 mm"},
        {"/m/Ford/mustang.stl - 4 mm", 7, 13, "\u2026stl - 4 mm"},
        {"/m/Ford/mustang.stl - 4 mm", 7, 10, "\u2026 - 4 mm"},
        {"/m/Ford/mustang.stl - 4 mm", 7, 9, ""},
        // A letter of several bytes is kept or dropped whole.
        {"/xyM\u00f6bel/a.stl", 0, 14, "\u2026\u00f6bel/a.stl"},
        {"/xyM\u00f6bel/a.stl", 0, 13, "\u2026bel/a.stl"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cutFromLeft(c.text, c.keep, c.width, bytes), c.shown) << c.text << " in " << c.width;
}

// Whatever shows the model (a click, a step with the keys, the command line), the line
// names it with its folder and extent; a failed load leaves nothing named.
TEST(StatusLine, NamesTheShownModelWithItsExtentBesideTheBackgroundWork) {
    MainWindow& main = shownMainWindow();
    TempDir folder;
    // The box runs from the origin to these corners, so the high values are also the extents
    // expected on the line.
    const float low[3] = {0, 0, 0}, high[3] = {42, 18.5f, 12};
    const std::string model = folder.str("Ford/mustang.stl");
    std::filesystem::create_directories(folder.path() / "Ford");
    fixtures::writeBinaryStl(model, fixtures::boxTriangles(low, high));
    writeFile(folder.str("part.obj"), fixtures::boxObj(low, high));

    // shownModelDrawn tells what was last drawn, so after loading, the redraw is requested and
    // flushed at once instead of waiting for the event loop. The captured console keeps a failed
    // load's messages out of the test output.
    const auto show = [&](const std::string& path) {
        ConsoleCapture console;
        objectViewer->model->loadModel(path);
        objectViewer->redraw();
        Fl::flush();
        return main.statusLine->shownModelDrawn();
    };
    // The window is shared between tests, so the line's width is remembered and restored at the
    // end.
    const int wide = main.statusLine->w();
    main.statusLine->size(1000, main.statusLine->h());  // room for the whole of a temporary folder's path
    EXPECT_EQ(show(model), model + " \u2014 42.0 \u00d7 18.5 \u00d7 12.0 mm");
    // The same box is given in "units" here, as an OBJ file is not shown in millimetres the way
    // the STL file above is.
    EXPECT_EQ(show(folder.str("part.obj")), folder.str("part.obj") + " \u2014 42.0 \u00d7 18.5 \u00d7 12.0 units");
    main.thumbnailProgress->copy_label("Thumbnails: 1,234 of 15,000");
    main.statusLine->size(520, main.statusLine->h());
    const std::string cut = main.statusLine->shownModelDrawn();
    // A leading ellipsis shows that the path was cut at its start, while the check below requires
    // the file name and the extent to be whole.
    EXPECT_EQ(cut.rfind("\u2026", 0), 0u) << cut;
    const char separator = static_cast<char>(std::filesystem::path::preferred_separator);
    EXPECT_NE(cut.find(separator + std::string("part.obj \u2014 42.0 \u00d7 18.5 \u00d7 12.0 units")),
              std::string::npos)
        << cut;
    // fl_width measures in the current font, so the line's own font must be set first or the sum
    // would be about other letters.
    fl_font(main.statusLine->labelfont(), main.statusLine->labelsize());
    EXPECT_LE(fl_width(cut.c_str()) + fl_width("Thumbnails: 1,234 of 15,000"), 520) << "both fit on the line";
    // The fingerprints' count sits before the thumbnails', and the path gives way to both.
    main.statusLine->fingerprints("Fingerprints: 9,876 of 15,000");
    const std::string work = main.statusLine->workDrawn();
    // Four blanks separate the two counts; once one of them is empty, as checked further down, the
    // blanks go as well.
    EXPECT_EQ(work, "Fingerprints: 9,876 of 15,000    Thumbnails: 1,234 of 15,000");
    const std::string shorter = main.statusLine->shownModelDrawn();
    EXPECT_LT(shorter.size(), cut.size());
    fl_font(main.statusLine->labelfont(), main.statusLine->labelsize());
    EXPECT_LE(fl_width(shorter.c_str()) + fl_width(work.c_str()), 520) << "all of it fits on the line";
    main.thumbnailProgress->copy_label("");
    EXPECT_EQ(main.statusLine->workDrawn(), "Fingerprints: 9,876 of 15,000");
    // Emptying both texts and restoring the width leaves the shared line as it was found.
    main.statusLine->fingerprints("");
    main.statusLine->size(wide, main.statusLine->h());
    main.thumbnailProgress->copy_label("");
    // part.obj was shown until now, so an empty result means that the failed load removed the old
    // name.
    EXPECT_EQ(show(folder.str("absent.stl")), "");
}
