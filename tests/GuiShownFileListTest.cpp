// "Files" in the shown main window: the list laid out as it is drawn and the
// pane with a GL context, so loads really run on their worker threads.
#include "GuiTestSupport.h"

#include <FL/Fl_Double_Window.H>
#include <FL/fl_draw.H>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
#include "ui/FileList.h"
#include "viewer/FLTKObjectViewer.h"

using namespace guitest;

namespace {

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.02);
    return done();
}

class GuiShownFileList : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        openCatalogue({{}, {}, {}});
        Fl_Window* window = mainWindow().window;
        window->show();
        window->wait_for_expose();
        Fl::flush();
        ASSERT_TRUE(waitUntil([] { return objectViewer->isGLInitialized(); }, 20.0));
    }
    void TearDown() override {
        objectViewer->model->waitForBackgroundLoad();
        mainWindow().window->hide();
        Fl::check();
        GuiTest::TearDown();
    }
};

// Keys pressed faster than the models load: every read but the last one's is
// dropped, and the pane ends on the last line's model.
TEST_F(GuiShownFileList, KeysWhileModelsLoadEndOnTheLastLinesModel) {
    std::vector<fixtures::Triangle> strip;  // big enough that each read takes a while
    for (int i = 0; i < 300000; ++i) strip.push_back({{{float(i), 0, 0}, {float(i + 1), 0, 0}, {float(i), 1, 0}}});
    const std::string big = (folder / "big1.stl").string();
    fixtures::writeBinaryStl(big, strip);
    std::vector<FileEntry> files{{"big1.stl", big}};
    for (const char* name : {"big2.stl", "big3.stl", "big4.stl"}) {
        std::filesystem::create_hard_link(big, folder / name);  // another path, the same slow read
        files.push_back({name, (folder / name).string()});
    }
    const std::string box = (folder / "box.stl").string();
    fixtures::writeCubeStl(box, 10.0f);
    files.push_back({"box.stl", box});
    showFiles(files);

    std::vector<std::string> shown;
    const auto paneLoaded = objectViewer->model->loaded;
    objectViewer->model->loaded = [&](const Model& model) {
        shown.push_back(model.shownPath);
        if (paneLoaded) paneLoaded(model);
    };
    clickFile(1, FL_LEFT_MOUSE);
    for (int press = 0; press < 4; ++press) pressKey(fileBrowser, FL_Down);
    EXPECT_EQ(fileBrowser->value(), 5);
    EXPECT_EQ(selectedFileLines, std::vector<std::int32_t>{5});

    EXPECT_TRUE(waitUntil([&] { return !shown.empty() && !objectViewer->model->isReading(); }, 20.0));
    // Long enough for the dropped reads to end: none of them may show after the last.
    waitUntil([] { return false; }, 1.0);
    objectViewer->model->loaded = paneLoaded;
    EXPECT_EQ(shown, std::vector<std::string>{box});
    EXPECT_EQ(objectViewer->model->shownPath, box);
    EXPECT_EQ(objectViewer->model->failure, "");
    ASSERT_EQ(objectViewer->model->meshes.size(), 1u);
    EXPECT_EQ(objectViewer->model->meshes[0].vertexCount, 36u);
    EXPECT_NEAR(objectViewer->model->boundingRadius, 10.0f * std::sqrt(3.0f) / 2.0f, 1e-3f);
}

// A page is the lines the drawn list shows whole: a name wider than the list
// brings up the scroll bar at its foot, which takes its height from the page.
TEST_F(GuiShownFileList, PageKeysStepByTheWholeLinesShown) {
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "with a scroll bar at the foot" : "without");
        std::vector<FileEntry> files;
        for (int i = 1; i <= 200; ++i) files.push_back({"model" + std::to_string(i) + ".stl", "/absent/m.stl"});
        if (wide) files[1].fileName = std::string(300, 'w') + ".stl";
        showFiles(files);
        Fl::flush();  // the list decides on its scroll bars as it draws

        fl_font(fileBrowser->textfont(), fileBrowser->textsize());
        const int inside = fileBrowser->h() - Fl::box_dh(fileBrowser->box()) - (wide ? Fl::scrollbar_size() : 0);
        const int page = inside / fl_height();
        ASSERT_GT(page, 10);

        ConsoleCapture quiet;  // the absent files' lines
        clickFile(1, FL_LEFT_MOUSE);
        pressKey(fileBrowser, FL_Page_Down);
        EXPECT_EQ(fileBrowser->value(), 1 + page);
        pressKey(fileBrowser, FL_Page_Down);
        EXPECT_EQ(fileBrowser->value(), 1 + 2 * page);
        pressKey(fileBrowser, FL_Page_Up);
        EXPECT_EQ(fileBrowser->value(), 1 + page);
        pressKey(fileBrowser, FL_End);
        pressKey(fileBrowser, FL_Page_Up);
        EXPECT_EQ(fileBrowser->value(), 200 - page);
    }
}

}  // namespace
