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

TEST(ThumbnailBesidePane, WorkersRenderWhileThePaneDraws) {
    TempDir folder;
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
    camera = Camera();
    Fl_Window window(300, 300, "thumbnails beside the pane");
    auto* viewer = new FLTKObjectViewer(0, 0, 300, 300);
    window.end();
    window.show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!viewer->isGLInitialized() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.05);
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
