// The offscreen renderer with real GL and no display: a known cube drawn in the
// model's colour on the pane's background, models that cannot be drawn, and one
// renderer on each of several threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
#include "tests/ThumbnailSupport.h"
#include "thumbnail/PackagePicture.h"
#include "thumbnail/Thumbnails.h"

using namespace thumbnailtest;

namespace {

// No test here may lean on an X display.
class ThumbnailRender : public ::testing::Test {
protected:
    // Runs before any renderer or worker thread exists, which matters because changing the
    // environment is not safe beside threads that read it. The variable is not put back, so it
    // stays unset for what runs later in this process.
    void SetUp() override { unsetenv("DISPLAY"); }
};

// A function that returns a value cannot use ASSERT_NE, so a failure is recorded here and null is
// still returned. Callers must stop on null themselves before they render.
std::unique_ptr<thumbnail::Renderer> makeRenderer() {
    std::string error;
    auto renderer = thumbnail::Renderer::create(error);
    EXPECT_NE(renderer, nullptr) << error;
    return renderer;
}

// The size checks come first because pixelAt and alphaAt index the buffer without bounds checks: a
// side of 128 needs 128 * 128 * 4 = 65536 bytes. A failed ASSERT here leaves only this helper; the
// calling test goes on.
void expectCube(const thumbnail::Image& image, int side) {
    ASSERT_EQ(image.width, side);
    ASSERT_EQ(image.height, side);
    ASSERT_EQ(image.rgba.size(), std::size_t(side) * side * 4);
    const Rgb centre = pixelAt(image, side / 2, side / 2);
    EXPECT_TRUE(isModelColour(centre)) << describe(centre);
    EXPECT_EQ(alphaAt(image, side / 2, side / 2), 255) << "the model is opaque";
    // Around it the picture is transparent, as file managers show documents' pictures.
    for (const auto& [x, y] : {std::pair{0, 0}, {side - 1, 0}, {0, side - 1}, {side - 1, side - 1}})
        EXPECT_EQ(alphaAt(image, x, y), 0) << x << "," << y;
}

}  // namespace

TEST_F(ThumbnailRender, AKnownCubeShowsTheModelColourInTheCentreOnATransparentBackground) {
    TempDir dir;
    // This cube is written with 10.0f while the one in the OBJ spans 4 units, yet both must pass
    // the same checks, so the model has to fill the middle of the picture whatever its size.
    fixtures::writeCubeStl(dir.str("cube.stl"), 10.0f);
    // The same cube through the importer.
    writeFile(dir.path() / "cube.obj",
              "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 0 4 0\nv 0 0 4\nv 4 0 4\nv 4 4 4\nv 0 4 4\n"
              "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\nf 4 7 3\nf 4 8 7\nf 1 5 8\nf 1 8 4\n"
              "f 2 3 7\nf 2 7 6\n");
    auto renderer = makeRenderer();
    ASSERT_NE(renderer, nullptr);
    for (const char* name : {"cube.stl", "cube.obj"}) {
        // One renderer draws all four pictures, so its picture size goes 128, 256, 128, 256 and
        // must follow the argument each time.
        for (int side : {128, 256}) {
            // expectCube does not know the file's name; the trace adds it, with the size, to
            // failures reported from inside it.
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(side));
            std::string error;
            const auto image = renderer->render(dir.str(name), side, error);
            ASSERT_TRUE(image) << error;
            expectCube(*image, side);
        }
    }
}

TEST_F(ThumbnailRender, ModelsThatCannotBeDrawnAreRefusedWithAReason) {
    TempDir dir;
    writeFile(dir.path() / "empty.stl", "");
    writeFile(dir.path() / "damaged.stl", std::string(84, '\0') + "\x05\x00\x00\x00 garbage");
    writeFile(dir.path() / "no-faces.obj", "v 0 0 0\nv 1 0 0\n");
    writeFile(dir.path() / "text.obj", "this is not a model\n");
    // A directory with a model's extension: a fitting name alone must not get it accepted.
    std::filesystem::create_directories(dir.path() / "folder.stl");
    // A texture that cannot be read leaves the model drawn in its own colour.
    writeFile(dir.path() / "textured.mtl", "newmtl skin\nmap_Kd missing.png\n");
    // A square of two triangles with texture coordinates, whose material asks for missing.png,
    // which is never written. The fourth corner reuses the first texture coordinate.
    writeFile(dir.path() / "textured.obj",
              "mtllib textured.mtl\nusemtl skin\nv 0 0 0\nv 4 0 0\nv 4 4 0\nv 0 4 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
              "f 1/1 2/2 3/3\nf 1/1 3/3 4/1\n");
    auto renderer = makeRenderer();
    ASSERT_NE(renderer, nullptr);
    // missing.stl is in the list without having been written above: it is the case of a path that
    // does not exist.
    for (const char* name : {"empty.stl", "damaged.stl", "no-faces.obj", "text.obj", "folder.stl", "missing.stl"}) {
        // Declared afresh for each file, so that a reason left by the previous one cannot satisfy
        // the check below.
        std::string error;
        EXPECT_EQ(renderer->render(dir.str(name), 128, error), std::nullopt) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    std::string error;
    const auto textured = renderer->render(dir.str("textured.obj"), 128, error);
    ASSERT_TRUE(textured) << error;
    // Only opacity is checked, since a material may change the colour. The background has alpha 0,
    // so 255 in the centre means that the square was drawn.
    EXPECT_EQ(alphaAt(*textured, 64, 64), 255);
    // The renderer is still good after all of them.
    fixtures::writeCubeStl(dir.str("cube.stl"), 3.0f);
    const auto cube = renderer->render(dir.str("cube.stl"), 128, error);
    ASSERT_TRUE(cube) << error;
    expectCube(*cube, 128);
}

// Quitting or switching catalogue sets the flag: the read ends at its next step
// instead of running through a big model, and the renderer stays good.
TEST_F(ThumbnailRender, AStopRequestEndsTheReadAtItsNextStep) {
    TempDir dir;
    fixtures::writeZeroStl(dir.str("big.stl"), 4'000'000);
    fixtures::writeCubeStl(dir.str("cube.stl"), 3.0f);
    writeFile(dir.path() / "square.obj", "v 0 0 0\nv 4 0 0\nv 4 4 0\nv 0 4 0\nf 1 2 3\nf 1 3 4\n");
    auto renderer = makeRenderer();
    ASSERT_NE(renderer, nullptr);
    // Set before the first render, so the result does not hang on timing. The renderer is given
    // the address, so the flag must live as long as renders are made.
    std::atomic<bool> stop{true};
    renderer->stopWhen(&stop);
    // The second model has just two triangles: the flag has to be noticed in a small read as well
    // as in a big one.
    for (const char* name : {"big.stl", "square.obj"}) {
        std::string error;
        EXPECT_EQ(renderer->render(dir.str(name), 128, error), std::nullopt) << name;
        // The exact text tells a stop from a model that could not be read.
        EXPECT_EQ(error, "stopped") << name;
    }
    // Clearing the flag is enough, with no second stopWhen: the renderer looks at it through the
    // pointer it was given.
    stop = false;
    std::string error;
    const auto cube = renderer->render(dir.str("cube.stl"), 128, error);
    ASSERT_TRUE(cube) << error;
    expectCube(*cube, 128);
}

TEST_F(ThumbnailRender, OneRendererOnEachOfSeveralThreadsDrawsAtOnce) {
    TempDir dir;
    fixtures::writeCubeStl(dir.str("cube.stl"), 2.0f);
    constexpr int threads = 4;
    // Sized before the threads start and never resized while they run. Each thread writes only its
    // own element, so no lock is needed.
    std::vector<std::optional<thumbnail::Image>> images(threads);
    std::vector<std::string> errors(threads);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // The index is captured by value because the loop goes on changing it; the rest is by
        // reference and outlives the threads, which are joined below.
        workers.emplace_back([&, t] {
            // Created, used and destroyed on the same thread, since a GL context is current on one
            // thread at a time. If creation fails, the loop is skipped, the image stays empty and
            // the reason is reported after the join.
            auto renderer = thumbnail::Renderer::create(errors[t]);
            for (int round = 0; renderer && round < 3; ++round)
                images[t] = renderer->render(dir.str("cube.stl"), 128, errors[t]);
        });
    }
    // All threads are joined before the first ASSERT: returning from the test with a joinable
    // std::thread would end the process.
    for (std::thread& worker : workers) worker.join();
    for (int t = 0; t < threads; ++t) {
        ASSERT_TRUE(images[t]) << errors[t];
        expectCube(*images[t], 128);
        // Byte for byte the same as the first thread's picture, which was already checked when t
        // was 0.
        EXPECT_EQ(images[t]->rgba, images[0]->rgba) << t;
    }
}

// A 3MF with a picture of its own gives that picture, scaled, while it is of a sane
// size and the pictures are in use; otherwise its model is drawn, colours and all.
TEST_F(ThumbnailRender, AThreeMfGivesItsOwnPictureOrIsDrawnInItsColours) {
    TempDir dir;
    const std::string model = fixtures::threeMfPart(fixtures::cubeObjectXml(1, 10.0f), "<item objectid=\"1\"/>");
    // Every package made here holds the same cube, so differing results come from the picture
    // alone.
    const auto withPicture = [&](const std::string& picture) {
        return fixtures::threeMfPackage({{"3D/3dmodel.model", model}, {"Metadata/thumbnail.png", picture}},
                                        "/3D/3dmodel.model", "/Metadata/thumbnail.png");
    };
    writeFile(dir.path() / "pictured.3mf", withPicture(fixtures::pngBytes(512, 256, 0, 200, 0)));
    writeFile(dir.path() / "tiny-picture.3mf", withPicture(fixtures::pngBytes(8, 8, 0, 200, 0)));
    // Wide enough but 20 times as wide as it is high, so its shape is what rules it out.
    writeFile(dir.path() / "thin-picture.3mf", withPicture(fixtures::pngBytes(400, 20, 0, 200, 0)));
    writeFile(dir.path() / "broken-picture.3mf", withPicture("\x89PNG not really"));
    writeFile(dir.path() / "coloured.3mf", fixtures::colouredCubeThreeMf(10.0f));
    auto renderer = makeRenderer();
    ASSERT_NE(renderer, nullptr);
    std::string error;

    const auto picture = renderer->render(dir.str("pictured.3mf"), 128, error);
    ASSERT_TRUE(picture) << error;
    // The longer side is fitted to 128: 512 by 256 divided by 4 gives 128 by 64. A drawn model
    // would be square.
    EXPECT_EQ(picture->width, 128);
    EXPECT_EQ(picture->height, 64);
    EXPECT_EQ(describe(pixelAt(*picture, 0, 0)), "0,200,0");
    EXPECT_EQ(describe(pixelAt(*picture, 127, 63)), "0,200,0");

    for (const char* name : {"tiny-picture.3mf", "thin-picture.3mf", "broken-picture.3mf"}) {
        SCOPED_TRACE(name);
        const auto drawn = renderer->render(dir.str(name), 128, error);
        ASSERT_TRUE(drawn) << error;
        expectCube(*drawn, 128);
    }
    // A setting for the whole process, so it is switched back before the ASSERT below, which could
    // leave the test early.
    thumbnail::usePackagePictures(false);
    const auto drawn = renderer->render(dir.str("pictured.3mf"), 128, error);
    thumbnail::usePackagePictures(true);
    ASSERT_TRUE(drawn) << error;
    expectCube(*drawn, 128);

    const auto coloured = renderer->render(dir.str("coloured.3mf"), 128, error);
    ASSERT_TRUE(coloured) << error;
    const Rgb centre = pixelAt(*coloured, 64, 64);
    EXPECT_FALSE(isModelColour(centre)) << describe(centre);
    EXPECT_FALSE(isBackground(centre)) << describe(centre);
    const int strongest = std::max({centre.r, centre.g, centre.b});
    // The strongest channel must exceed four times the average of the other two. For 200,30,20
    // that is 200 against 4 * 50 / 2 = 100, which passes; for 200,100,62 it is 200 against 324,
    // which fails. Which channel is strongest does not matter.
    EXPECT_GT(strongest, 4 * (centre.r + centre.g + centre.b - strongest) / 2) << describe(centre);
}
