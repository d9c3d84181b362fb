// Offscreen thumbnails in a process whose render pane draws through the window
// system's GL at the same time, as the program's file list makes them: each
// context keeps its own objects and draws its own picture.
#include <epoxy/gl.h>

#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
#include "tests/ThumbnailSupport.h"
#include "thumbnail/Thumbnails.h"
#include "viewer/FLTKObjectViewer.h"

using namespace thumbnailtest;

namespace {

// A pane filling the window, shown and drawn once (it has its context), with the
// program's one camera as it starts.
FLTKObjectViewer* shownPane(Fl_Window& window) {
    camera = Camera();
    auto* viewer = new FLTKObjectViewer(0, 0, window.w(), window.h());  // owned by the window
    window.end();
    window.show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!viewer->isGLInitialized() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.05);
    return viewer;
}

}  // namespace

TEST(ThumbnailBesidePane, WorkersRenderWhileThePaneDraws) {
    TempDir folder;
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
    Fl_Window window(300, 300, "thumbnails beside the pane");
    FLTKObjectViewer* viewer = shownPane(window);
    ASSERT_TRUE(viewer->isGLInitialized());
    viewer->model->loadModel(folder.str("cube.stl"));

    std::atomic<bool> paneDone{false};
    std::vector<std::string> errors(2);
    std::vector<std::optional<thumbnail::Image>> images(2);
    std::vector<std::thread> workers;
    for (std::size_t t = 0; t < 2; ++t) {
        workers.emplace_back([&, t] {
            auto renderer = thumbnail::Renderer::create(errors[t]);
            // Keep drawing until the pane has drawn its frames, so the two overlap.
            for (int round = 0; renderer && (round < 2 || !paneDone); ++round)
                images[t] = renderer->render(folder.str("cube.stl"), 128, errors[t]);
        });
    }
    std::vector<unsigned char> pixels(300 * 300 * 4);
    for (int frame = 0; frame < 10; ++frame) {
        viewer->make_current();
        viewer->draw();
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 300, 300, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    paneDone = true;
    for (std::thread& worker : workers) worker.join();

    const unsigned char* centre = pixels.data() + (150 * 300 + 150) * 4;
    EXPECT_TRUE(isModelColour({centre[0], centre[1], centre[2]})) << describe({centre[0], centre[1], centre[2]});
    EXPECT_TRUE(isBackground({pixels[0], pixels[1], pixels[2]}));
    for (std::size_t t = 0; t < 2; ++t) {
        ASSERT_TRUE(images[t]) << errors[t];
        EXPECT_TRUE(isModelColour(pixelAt(*images[t], 64, 64))) << describe(pixelAt(*images[t], 64, 64));
        EXPECT_EQ(alphaAt(*images[t], 0, 0), 0);
    }
}

// A thumbnail shows a model as the pane first shows it (Z up, from the front-left and
// above, framed alike), whatever up axis the pane was set to, and without the bed grid.
TEST(ThumbnailBesidePane, AThumbnailShowsTheModelAsThePanesFirstView) {
    TempDir folder;
    fixtures::writeBinaryStl(folder.str("pyramid.stl"), fixtures::pyramidTriangles(20, 60, 2));
    constexpr int side = 256;
    // On a thread of its own, as the list's workers draw, apart from the pane's context.
    const auto thumbnailOf = [&](const std::string& path) {
        std::optional<thumbnail::Image> image;
        std::thread([&] {
            std::string error;
            if (auto renderer = thumbnail::Renderer::create(error)) image = renderer->render(path, side, error);
            EXPECT_TRUE(image) << error;
        }).join();
        return image;
    };
    const std::optional<thumbnail::Image> picture = thumbnailOf(folder.str("pyramid.stl"));
    ASSERT_TRUE(picture);

    Fl_Window window(side, side, "the pane's first view");
    FLTKObjectViewer* viewer = shownPane(window);
    ASSERT_TRUE(viewer->isGLInitialized());
    viewer->model->loadModel(folder.str("pyramid.stl"));
    const auto paneFrame = [&] {
        std::vector<unsigned char> pixels(side * side * 4);
        viewer->make_current();
        viewer->draw();
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const auto overlap = [&](const std::vector<unsigned char>& pane) {
        int both = 0, either = 0;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const unsigned char* p = pane.data() + ((side - 1 - y) * side + x) * 4;  // the pane's rows run up
                const bool inPane = !isBackground({p[0], p[1], p[2]});
                const bool inPicture = alphaAt(*picture, x, y) > 0;
                both += inPane && inPicture;
                either += inPane || inPicture;
            }
        }
        return either > 0 ? double(both) / either : 0.0;
    };
    const std::vector<unsigned char> firstView = paneFrame();
    EXPECT_GT(overlap(firstView), 0.97) << "the same silhouette in the same place";
    viewer->upAxis = UpAxis::Y;
    viewer->showBedGrid = true;
    EXPECT_LT(overlap(paneFrame()), 0.8) << "a pane set otherwise looks otherwise";
    const std::optional<thumbnail::Image> again = thumbnailOf(folder.str("pyramid.stl"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->rgba, picture->rgba) << "the pane's settings are not the thumbnails'";
}
