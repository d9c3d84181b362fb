// The real render pane in a window under Xvfb: what it draws, how it answers input,
// how it builds its shader and uploads textures.
#include "viewer/GlCalls.h"

#include <gtest/gtest.h>

#include <cmath>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#ifndef _WIN32
#include "tests/FifoGuard.h"
#endif
#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "viewer/FLTKObjectViewer.h"
#include "viewer/TextureLoading.h"

namespace {

struct Pixel {
    int r, g, b;
};

bool isClearColour(const Pixel& p) {
    return std::abs(p.r - 128) <= 1 && std::abs(p.g - 128) <= 1 && std::abs(p.b - 255) <= 1;
}

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << p.r << ", " << p.g << ", " << p.b << ")";
}

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

const char* const kQuadObj =
    "mtllib quad.mtl\n"
    "usemtl skin\n"
    "v -10 -10 0\nv 10 -10 0\nv 10 10 0\nv -10 10 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
    "vn 0 0 1\n"
    "f 1/1/1 2/2/1 3/3/1 4/4/1\n";

// Two boxes far to the left and right of the model's centre, which is far from the origin.
void writeTwoBoxesObj(const std::string& path) {
    std::string text;
    int base = 1;
    for (float x0 : {440.0f, 540.0f}) {
        const float low[3] = {x0, 300, 300};
        const float high[3] = {x0 + 20, 320, 320};
        text += "o box" + std::to_string(base) + "\n";
        for (const auto& t : fixtures::boxTriangles(low, high)) {
            for (const auto& c : t.corners)
                text += "v " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
            text +=
                "f " + std::to_string(base) + " " + std::to_string(base + 1) + " " + std::to_string(base + 2) + "\n";
            base += 3;
        }
    }
    writeFile(path, text);
}

// What the driver holds for a mesh: its vertices in drawing order, read back from
// the buffers (the mesh keeps no copy of its own).
std::vector<Vertex> uploadedVertices(const Mesh& mesh) {
    std::vector<Vertex> vertices(mesh.vertexCount);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer.name());
    if (mesh.packed) {
        std::vector<PackedVertex> packed(mesh.vertexCount);
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(packed.size() * sizeof(PackedVertex)), packed.data());
        for (std::size_t i = 0; i < packed.size(); ++i)
            vertices[i] = {packed[i].position, unpackNormal(packed[i].normal), glm::vec2(0.0f)};
    } else {
        glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(vertices.size() * sizeof(Vertex)), vertices.data());
    }
    if (!mesh.elementBuffer) return vertices;
    std::vector<unsigned> indices(mesh.indexCount);
    glBindBuffer(GL_COPY_READ_BUFFER, mesh.elementBuffer.name());
    glGetBufferSubData(GL_COPY_READ_BUFFER, 0, GLsizeiptr(indices.size() * sizeof(unsigned)), indices.data());
    std::vector<Vertex> drawn;
    for (unsigned index : indices) {
        EXPECT_LT(index, vertices.size());
        if (index < vertices.size()) drawn.push_back(vertices[index]);
    }
    return drawn;
}

// The pane's timer wakes the loop 60 times a second, so the wait is bounded by the clock.
bool waitForFirstDraw(const FLTKObjectViewer& viewer) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!viewer.isGLInitialized() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.05);
    return viewer.isGLInitialized();
}

}  // namespace

class RenderPane : public testing::Test {
protected:
    void SetUp() override {
        camera = Camera();
        window = std::make_unique<Fl_Window>(500, 580, "render pane test");
        viewer = new FLTKObjectViewer(0, 0, 500, 580);  // owned by the window
        window->end();
    }

    void TearDown() override { window.reset(); }

    void showAndWaitForFirstDraw() {
        window->show();
        ASSERT_TRUE(waitForFirstDraw(*viewer));
    }

    // Draws one frame with the pane's own draw and reads it back (rows top to bottom).
    std::vector<unsigned char> frame() {
        viewer->make_current();
        viewer->draw();
        glFinish();
        std::vector<unsigned char> pixels(static_cast<std::size_t>(viewer->w()) * viewer->h() * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, viewer->w(), viewer->h(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }

    Pixel pixelOf(const std::vector<unsigned char>& pixels, int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(viewer->h() - 1 - y) * viewer->w() + x) * 4;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    Pixel centreOf(const std::vector<unsigned char>& pixels) const {
        return pixelOf(pixels, viewer->w() / 2, viewer->h() / 2);
    }

    void expectCornersClear(const std::vector<unsigned char>& pixels) const {
        const int right = viewer->w() - 1;
        const int bottom = viewer->h() - 1;
        for (const auto& [x, y] : {std::pair{0, 0}, {right, 0}, {0, bottom}, {right, bottom}})
            EXPECT_TRUE(isClearColour(pixelOf(pixels, x, y)))
                << "corner " << x << "," << y << " " << pixelOf(pixels, x, y);
    }

    // Shows boxes.obj (two meshes) and writes cube.stl beside it for the next load.
    void showTwoBoxesWithACubeBeside() {
        showAndWaitForFirstDraw();
        writeTwoBoxesObj(folder.str("boxes.obj"));
        fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
        load(folder.str("boxes.obj"));
        ASSERT_EQ(viewer->model->meshes.size(), 2u);
    }

    std::string load(const std::string& path) {
        testing::internal::CaptureStdout();
        viewer->model->loadModel(path);
        return testing::internal::GetCapturedStdout();
    }

    TempDir folder;
    std::unique_ptr<Fl_Window> window;
    FLTKObjectViewer* viewer = nullptr;
};

TEST_F(RenderPane, ShowsOnlyTheClearColourBeforeAnyLoad) {
    showAndWaitForFirstDraw();
    const auto pixels = frame();
    EXPECT_TRUE(isClearColour(centreOf(pixels))) << centreOf(pixels);
    expectCornersClear(pixels);
}

TEST_F(RenderPane, DrawsAWholeCubeOfAnyPrintableSize) {
    showAndWaitForFirstDraw();
    for (float edge : {5.0f, 20.0f, 200.0f, 300.0f}) {
        SCOPED_TRACE(testing::Message() << "edge " << edge);
        const std::string path = folder.str("cube" + std::to_string(int(edge)) + ".stl");
        fixtures::writeCubeStl(path, edge);
        EXPECT_EQ(load(path), "");
        ASSERT_EQ(viewer->model->meshes.size(), 1u);
        const auto pixels = frame();
        EXPECT_FALSE(isClearColour(centreOf(pixels))) << centreOf(pixels);
        // Lit, not just ambient: the object colour's red well above the ambient fifth of 255.
        EXPECT_GT(centreOf(pixels).r, 120) << centreOf(pixels);
        expectCornersClear(pixels);
    }
}

TEST_F(RenderPane, PiecesOfOneModelKeepTheirPlaces) {
    showAndWaitForFirstDraw();
    writeTwoBoxesObj(folder.str("boxes.obj"));
    load(folder.str("boxes.obj"));
    ASSERT_EQ(viewer->model->meshes.size(), 2u);
    const auto pixels = frame();
    int left = 0;
    int right = 0;
    for (int y = 0; y < viewer->h(); ++y) {
        for (int x = 0; x < viewer->w(); ++x) {
            if (isClearColour(pixelOf(pixels, x, y))) continue;
            if (x < viewer->w() / 3) ++left;
            if (x > 2 * viewer->w() / 3) ++right;
        }
    }
    EXPECT_TRUE(isClearColour(centreOf(pixels))) << "the gap between the boxes " << centreOf(pixels);
    EXPECT_GT(left, 10);
    EXPECT_GT(right, 10);
}

// Where a frame shows the model: its first and last drawn rows, and how many pixels
// of each row are drawn.
struct Silhouette {
    int top = -1, bottom = -1, left = -1, right = -1;
    std::vector<int> widths;
    int height() const { return bottom - top + 1; }
    int width() const { return right - left + 1; }
    // The drawn width at a share of the height from the top.
    int widthAt(double share) const { return widths[std::size_t(top + share * (height() - 1))]; }
};

// A print model stands as a slicer stands it: +Z up, seen from the front-left and
// above. A file from a tool that exports +Y up stands once the up axis is Y.
TEST_F(RenderPane, PrintModelsStandZUpAndYUpModelsOnceTheAxisIsY) {
    showAndWaitForFirstDraw();
    const float bar[2][3] = {{0, 0, 0}, {10, 60, 10}};  // lying along +Y
    fixtures::writeBinaryStl(folder.str("pyramid-z.stl"), fixtures::pyramidTriangles(20, 60, 2));
    fixtures::writeBinaryStl(folder.str("pyramid-y.stl"), fixtures::pyramidTriangles(20, 60, 1));
    fixtures::writeBinaryStl(folder.str("bar.stl"), fixtures::boxTriangles(bar[0], bar[1]));
    enum Shape { ApexUp, Lying, Standing };
    struct Case {
        const char* file;
        UpAxis up;
        Shape shape;
    };
    const Case cases[] = {{"pyramid-z.stl", UpAxis::Z, ApexUp},
                          {"pyramid-y.stl", UpAxis::Y, ApexUp},
                          {"bar.stl", UpAxis::Z, Lying},
                          {"bar.stl", UpAxis::Y, Standing}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << (c.up == UpAxis::Z ? " Z up" : " Y up"));
        viewer->upAxis = c.up;
        camera = Camera();
        EXPECT_EQ(load(folder.str(c.file)), "");
        const auto pixels = frame();
        Silhouette shape;
        shape.widths.assign(std::size_t(viewer->h()), 0);
        for (int y = 0; y < viewer->h(); ++y) {
            for (int x = 0; x < viewer->w(); ++x) {
                if (isClearColour(pixelOf(pixels, x, y))) continue;
                ++shape.widths[std::size_t(y)];
                if (shape.top < 0) shape.top = y;
                shape.bottom = y;
                shape.left = shape.left < 0 ? x : std::min(shape.left, x);
                shape.right = std::max(shape.right, x);
            }
        }
        ASSERT_GT(shape.height(), 100) << "nothing drawn";
        switch (c.shape) {
            case ApexUp:
                // Narrow at the top, wide across the base (an apex down is the other way round).
                EXPECT_LT(3 * shape.widthAt(0.1), shape.widthAt(0.75))
                    << shape.widthAt(0.1) << " at the top, " << shape.widthAt(0.75) << " near the base";
                break;
            case Lying:
                EXPECT_GT(shape.width(), 1.3 * shape.height()) << shape.width() << " x " << shape.height();
                break;
            case Standing:
                EXPECT_GT(shape.height(), 1.3 * shape.width()) << shape.width() << " x " << shape.height();
                break;
        }
    }
}

// The bed grid is drawn under the model while asked for, in its faint colour, and the
// model hides it where it stands in front.
TEST_F(RenderPane, BedGridLiesUnderTheModelWhileAskedFor) {
    showAndWaitForFirstDraw();
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
    load(folder.str("cube.stl"));
    const auto isGrid = [](const Pixel& p) { return std::abs(p.r - 107) <= 2 && std::abs(p.b - 219) <= 2; };
    const auto gridPixels = [&](const std::vector<unsigned char>& pixels, int& below) {
        int count = 0, lowestModel = -1;
        for (int y = 0; y < viewer->h(); ++y)
            if (!isClearColour(pixelOf(pixels, viewer->w() / 2, y)) && !isGrid(pixelOf(pixels, viewer->w() / 2, y)))
                lowestModel = y;
        below = 0;
        for (int y = 0; y < viewer->h(); ++y) {
            for (int x = 0; x < viewer->w(); ++x) {
                if (!isGrid(pixelOf(pixels, x, y))) continue;
                ++count;
                below += y > lowestModel;
            }
        }
        return count;
    };
    int below = 0;
    const auto without = frame();
    EXPECT_EQ(gridPixels(without, below), 0);
    viewer->showBedGrid = true;
    const auto with = frame();
    EXPECT_GT(gridPixels(with, below), 200);
    EXPECT_GT(below, 50) << "in front of the cube's foot";
    EXPECT_EQ(centreOf(with).r, centreOf(without).r) << "the cube stands in front of the grid";
    viewer->showBedGrid = false;
    EXPECT_EQ(gridPixels(frame(), below), 0);
}

TEST_F(RenderPane, TextureBesideTheModelIsDrawn) {
    showAndWaitForFirstDraw();
    writeFile(folder.str("models/quad.obj"), kQuadObj);
    writeFile(folder.str("models/quad.mtl"), "newmtl skin\nKd 1 1 1\nmap_Kd skin.png\n");
    std::vector<unsigned char> green(4 * 4 * 3, 0);
    for (std::size_t i = 1; i < green.size(); i += 3) green[i] = 255;
    fixtures::writePng(folder.str("models/skin.png"), 4, 4, green, 3);

    EXPECT_EQ(load(folder.str("models/quad.obj")), "");
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    ASSERT_EQ(viewer->model->meshes[0].textures.size(), 1u);
    EXPECT_EQ(viewer->model->directory, folder.str("models"));
    const Pixel centre = centreOf(frame());
    EXPECT_GT(centre.g - centre.r, 100) << centre;
    EXPECT_GT(centre.g - centre.b, 100) << centre;
}

// A catalogued archive member: the archive's path and the member's path inside.
TEST_F(RenderPane, ModelsInsideAZipAreDrawnAnObjWithItsTextureFromTheArchive) {
    showAndWaitForFirstDraw();
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
    writeFile(folder.str("Boat.zip"), fixtures::storedZip({{"parts/cube.stl", readFile(folder.path() / "cube.stl")},
                                                           {"quad.obj", kQuadObj},
                                                           {"quad.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd tex/skin.png\n"},
                                                           {"tex/skin.png", fixtures::pngBytes(4, 4, 0, 255, 0)}}));
    std::filesystem::remove(folder.path() / "cube.stl");

    EXPECT_EQ(load(folder.str("Boat.zip/parts/cube.stl")), "");
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_GT(centreOf(frame()).r, 120);

    EXPECT_EQ(load(folder.str("Boat.zip/quad.obj")), "");
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    ASSERT_EQ(viewer->model->meshes[0].textures.size(), 1u);
    const Pixel centre = centreOf(frame());
    EXPECT_GT(centre.g - centre.r, 100) << centre;
    EXPECT_GT(centre.g - centre.b, 100) << centre;

    // What cannot be read inside is said, as for a file.
    const std::string output = load(folder.str("Boat.zip/absent.stl"));
    EXPECT_EQ(output, "ERROR::ARCHIVE::no member absent.stl in " + folder.str("Boat.zip") + "\n");
    EXPECT_TRUE(viewer->model->meshes.empty());
    writeFile(folder.str("Bomb.zip"), fixtures::zipArchive({{"bomb.stl", "x", 0, 0, 0, std::uint64_t{4} << 30}}));
    EXPECT_EQ(
        load(folder.str("Bomb.zip/bomb.stl")).rfind("ERROR::ARCHIVE::ZIP archive entry bomb.stl unpacks 1 bytes", 0),
        0u);
}

TEST_F(RenderPane, MissingTextureIsReportedOnceAndTheModelStillDraws) {
    showAndWaitForFirstDraw();
    for (const char* sub : {"one", "two"}) {
        writeFile(folder.str(std::string(sub) + "/quad.obj"), kQuadObj);
        writeFile(folder.str(std::string(sub) + "/quad.mtl"), "newmtl skin\nmap_Kd absent.png\n");
    }
    // Each folder's file is tried once per run, however often its models are shown.
    std::string output = load(folder.str("one/quad.obj"));
    output += load(folder.str("one/quad.obj"));
    EXPECT_EQ(output, "Texture failed to load at path: absent.png\n");
    EXPECT_EQ(load(folder.str("two/quad.obj")), "Texture failed to load at path: absent.png\n");
    EXPECT_EQ(viewer->model->loadedTextures.size(), 2u);
    // Without its image the quad shows the lit object colour, not black.
    const Pixel centre = centreOf(frame());
    EXPECT_GT(centre.r, 120) << centre;
}

// The list and "Tags for File" name the clicked file; the pane must not go on
// showing the model before it.
TEST_F(RenderPane, FailedLoadClearsThePaneAndSaysWhyAndASecondLoadReplacesIt) {
    ASSERT_NO_FATAL_FAILURE(showTwoBoxesWithACubeBeside());

    const std::string output = load(folder.str("absent.stl"));
    EXPECT_EQ(output.rfind("ERROR::ASSIMP::", 0), 0u) << output;
    EXPECT_TRUE(viewer->model->meshes.empty());
    EXPECT_EQ(viewer->model->directory, folder.str());
    EXPECT_EQ(viewer->message() + "\n", output);
    const auto pixels = frame();
    EXPECT_TRUE(isClearColour(pixelOf(pixels, viewer->w() / 6, viewer->h() / 2))) << "the boxes are gone";
    int written = 0;  // the message's letters
    for (int x = 0; x < viewer->w(); ++x)
        for (int y = viewer->h() / 3; y < 2 * viewer->h() / 3; ++y) written += pixelOf(pixels, x, y).b < 100;
    EXPECT_GT(written, 50);

    load(folder.str("cube.stl"));
    EXPECT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_EQ(viewer->message(), "");
    EXPECT_FALSE(isClearColour(centreOf(frame())));
}

// A file too large to read is refused before it is read (a sparse one: its
// size costs no disk), and one without a triangle says why the pane is empty.
TEST_F(RenderPane, ATooLargeFileOrOneWithoutTrianglesSaysWhyInThePaneAndOnTheConsole) {
    ASSERT_NO_FATAL_FAILURE(showTwoBoxesWithACubeBeside());
    const std::string huge = folder.str("huge.stl");
    writeFile(huge, "solid huge\n");
    std::filesystem::resize_file(huge, largestModelBytes() + 1);
    const struct {
        const char* name;
        std::string content;  // empty: the file is there already
        const char* says;
    } cases[] = {
        {"huge.stl", "", "more than the 2048 MB one model may take (largest_model_mb in config.ini's [View] section)"},
        {"solid-zeros.stl", "solid" + std::string(2000, '\0'), "holds no triangles"},
        {"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n", "holds no triangles"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.content.empty()) writeFile(folder.path() / c.name, c.content);
        const std::string output = load(folder.str(c.name));
        EXPECT_EQ(output.rfind("ERROR::ASSIMP::", 0), 0u) << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        EXPECT_EQ(viewer->message() + "\n", output);
        EXPECT_TRUE(viewer->model->meshes.empty());
    }
    // A lower limit set at start-up is the one a read keeps to.
    const std::uint64_t before = largestModelBytes();
    setLargestModelBytes(100);
    EXPECT_NE(load(folder.str("cube.stl")).find("The file is 684 bytes, more than the 100 bytes"), std::string::npos);
    setLargestModelBytes(before);
    EXPECT_EQ(load(folder.str("cube.stl")), "");
}

// A FIFO where the model, its material library or its texture should be is
// refused at once, without waiting for a writer that never comes.
#ifndef _WIN32  // Not on Windows: it needs a FIFO, which Windows has not.
TEST_F(RenderPane, FilesThatAreNoRegularFileAreRefusedWithoutWaiting) {
    showAndWaitForFirstDraw();
    writeTwoBoxesObj(folder.str("boxes.obj"));
    writeFile(folder.str("material/quad.obj"), kQuadObj);
    writeFile(folder.str("texture/quad.obj"), kQuadObj);
    writeFile(folder.str("texture/quad.mtl"), "newmtl skin\nKd 1 1 1\nmap_Kd skin.png\n");
    struct Case {
        std::string model, fifo;
        bool textureOnly;  // the model itself loads, without that texture's image
    } cases[] = {
        {folder.str("pipe.stl"), folder.str("pipe.stl"), false},
        {folder.str("material/quad.obj"), folder.str("material/quad.mtl"), false},
        {folder.str("texture/quad.obj"), folder.str("texture/skin.png"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        load(folder.str("boxes.obj"));
        ASSERT_EQ(viewer->model->meshes.size(), 2u);
        FifoGuard fifo(c.fifo);
        ASSERT_TRUE(fifo.created());
        const std::string output = load(c.model);
        EXPECT_FALSE(fifo.readerWaited()) << "the load waited on the FIFO";
        if (c.textureOnly) {
            EXPECT_EQ(output, "Texture failed to load at path: skin.png\n");
            ASSERT_EQ(viewer->model->meshes.size(), 1u);
            ASSERT_EQ(viewer->model->meshes[0].textures.size(), 1u);
            EXPECT_FALSE(viewer->model->meshes[0].textures[0].hasImage);
            EXPECT_GT(centreOf(frame()).r, 120) << "drawn in its lit colour";
        } else {
            EXPECT_EQ(output, "ERROR::ASSIMP::not a regular file: " + c.fifo + "\n");
            EXPECT_TRUE(viewer->model->meshes.empty());
            EXPECT_EQ(viewer->model->directory, folder.str());
            EXPECT_TRUE(isClearColour(pixelOf(frame(), viewer->w() / 6, viewer->h() / 2))) << "the boxes are gone";
        }
    }
}
#endif

TEST_F(RenderPane, ReplacingAModelFreesItsGLNames) {
    ASSERT_NO_FATAL_FAILURE(showTwoBoxesWithACubeBeside());
    std::vector<GLuint> arrays, buffers;
    for (const Mesh& mesh : viewer->model->meshes) {
        arrays.push_back(mesh.vertexArray.name());
        buffers.push_back(mesh.vertexBuffer.name());
        if (mesh.elementBuffer) buffers.push_back(mesh.elementBuffer.name());
    }
    viewer->make_current();
    for (GLuint name : arrays) ASSERT_TRUE(glIsVertexArray(name));
    for (GLuint name : buffers) ASSERT_TRUE(glIsBuffer(name));

    for (int round = 0; round < 3; ++round) {
        load(folder.str(round % 2 ? "boxes.obj" : "cube.stl"));
        frame();
    }
    load(folder.str("absent.stl"));
    viewer->make_current();
    for (GLuint name : arrays) EXPECT_FALSE(glIsVertexArray(name)) << name;
    for (GLuint name : buffers) EXPECT_FALSE(glIsBuffer(name)) << name;
}

TEST_F(RenderPane, HiddenAndShownAgainThePaneRebuildsAndStillDraws) {
    showAndWaitForFirstDraw();
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
    load(folder.str("cube.stl"));
    ASSERT_FALSE(isClearColour(centreOf(frame())));
    window->hide();  // the pane's context goes, and the names in it
    EXPECT_TRUE(viewer->model->meshes.empty());
    window->show();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (viewer->model->meshes.empty() && std::chrono::steady_clock::now() < deadline) Fl::wait(0.05);
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_FALSE(isClearColour(centreOf(frame())));
}

// The same model at the scales of a part in metres and of a building in millimetres
// fills the same share of the pane, and no plane clips it.
TEST_F(RenderPane, ModelsOfAnySizeFillTheSameShareOfThePane) {
    showAndWaitForFirstDraw();
    std::vector<int> heights;
    for (float edge : {1e-3f, 1.0f, 1e5f}) {
        SCOPED_TRACE(testing::Message() << "edge " << edge);
        const std::string path = folder.str("cube" + std::to_string(heights.size()) + ".stl");
        fixtures::writeCubeStl(path, edge, -edge / 2);
        EXPECT_EQ(load(path), "");
        const auto pixels = frame();
        int top = viewer->h(), bottom = -1;
        for (int y = 0; y < viewer->h(); ++y) {
            if (isClearColour(pixelOf(pixels, viewer->w() / 2, y))) continue;
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        ASSERT_GE(bottom, top) << "nothing drawn";
        heights.push_back(bottom - top + 1);
        EXPECT_GT(heights.back(), viewer->h() / 3);
        EXPECT_FALSE(isClearColour(centreOf(pixels))) << "clipped: " << centreOf(pixels);
        expectCornersClear(pixels);
    }
    for (int height : heights) EXPECT_NEAR(height, heights[0], 3);
}

// A bumpy open surface, every third triangle wound the other way, written three times:
// as an OBJ without normals (the importer gives each face its own corners), as a PLY
// without normals (its faces share their corners), and as an OBJ with each face's own
// normal (the one the reader makes when there are none).
void writeBumpySurfaces(const std::string& bare, const std::string& sharedCorners, const std::string& withNormals) {
    std::vector<glm::vec3> points;
    std::string vertices;
    for (int row = 0; row <= 12; ++row) {
        for (int col = 0; col <= 12; ++col) {
            const float height = float(std::round(2000.0 * std::sin(col * 0.7) * std::cos(row * 0.5)) / 1000.0);
            points.push_back({float(col - 6), float(row - 6), height});
            vertices +=
                "v " + std::to_string(col - 6) + " " + std::to_string(row - 6) + " " + std::to_string(height) + "\n";
        }
    }
    std::vector<std::array<int, 3>> faces;
    for (int row = 0; row < 12; ++row) {
        for (int col = 0; col < 12; ++col) {
            const int a = row * 13 + col + 1, b = a + 1, c = a + 14, d = a + 13;
            faces.push_back((row * 12 + col) % 3 == 0 ? std::array{a, c, b} : std::array{a, b, c});
            faces.push_back({a, c, d});
        }
    }
    std::string bareFaces, normals, normalFaces, plyFaces;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        const auto& [a, b, c] = faces[f];
        const glm::vec3 n = glm::normalize(glm::cross(points[b - 1] - points[a - 1], points[c - 1] - points[a - 1]));
        const std::string k = std::to_string(f + 1);
        bareFaces += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + "\n";
        plyFaces += "3 " + std::to_string(a - 1) + " " + std::to_string(b - 1) + " " + std::to_string(c - 1) + "\n";
        normals += "vn " + std::to_string(n.x) + " " + std::to_string(n.y) + " " + std::to_string(n.z) + "\n";
        normalFaces += "f " + std::to_string(a) + "//" + k + " " + std::to_string(b) + "//" + k + " " +
                       std::to_string(c) + "//" + k + "\n";
    }
    writeFile(bare, vertices + bareFaces);
    writeFile(withNormals, vertices + normals + normalFaces);
    std::string ply = "ply\nformat ascii 1.0\nelement vertex " + std::to_string(points.size()) +
                      "\nproperty float x\nproperty float y\nproperty float z\nelement face " +
                      std::to_string(faces.size()) + "\nproperty list uchar int vertex_indices\nend_header\n";
    for (const glm::vec3& p : points)
        ply += std::to_string(p.x) + " " + std::to_string(p.y) + " " + std::to_string(p.z) + "\n";
    writeFile(sharedCorners, ply + plyFaces);
}

// A mesh without normals shares its corners and is lit face by face from its surface;
// it looks as it would with each face's own normal at its corners, from the front, from
// behind (back faces) and at a slant, whichever way its faces are wound, and whether the
// file shares its corners between faces or not.
TEST_F(RenderPane, AMeshWithoutNormalsLooksAsWithItsFacesOwnNormals) {
    showAndWaitForFirstDraw();
    writeBumpySurfaces(folder.str("bare.obj"), folder.str("bare.ply"), folder.str("normals.obj"));
    // The surface lies across Z: seen from above, from below (its back faces) and at slants.
    struct View {
        float yaw, pitch;
    };
    const View views[] = {{-90, -80}, {-90, 80}, {-30, -35}, {130, 20}};
    const char* const files[] = {"bare.obj", "bare.ply", "normals.obj"};
    std::vector<std::vector<unsigned char>> frames[3];
    for (int file = 0; file < 3; ++file) {
        load(folder.str(files[file]));
        ASSERT_EQ(viewer->model->meshes.size(), 1u);
        const Mesh& mesh = viewer->model->meshes[0];
        EXPECT_EQ(mesh.facesFromSurface, file < 2);
        if (file < 2) EXPECT_EQ(mesh.vertexCount, 13u * 13u) << "corners shared";
        for (const View& view : views) {
            camera.orbit(view.yaw - camera.yaw, view.pitch - camera.pitch);
            frames[file].push_back(frame());
        }
    }
    for (std::size_t at = 0; at < 2 * std::size(views); ++at) {
        const std::size_t v = at % std::size(views), file = at / std::size(views);
        SCOPED_TRACE(testing::Message() << files[file] << " seen from " << views[v].yaw << ", " << views[v].pitch);
        int drawn = 0, lit = 0, apart = 0;
        double difference = 0;
        for (int y = 0; y < viewer->h(); ++y) {
            for (int x = 0; x < viewer->w(); ++x) {
                const Pixel bare = pixelOf(frames[file][v], x, y), withNormals = pixelOf(frames[2][v], x, y);
                if (isClearColour(withNormals)) continue;
                ++drawn;
                lit += withNormals.r > 120;  // more than the ambient fifth
                const int most = std::max({std::abs(bare.r - withNormals.r), std::abs(bare.g - withNormals.g),
                                           std::abs(bare.b - withNormals.b)});
                difference += most;
                apart += most > 12;
            }
        }
        ASSERT_GT(drawn, 10000);
        EXPECT_GT(lit, drawn / 4) << "lit on this side";
        // The normals of the file are stored to ten bits; the highlight shows it.
        EXPECT_LT(difference / drawn, 1.5);
        EXPECT_LT(apart, drawn / 100);
    }
}

// A line listed before a triangle would, in the triangle list, shift the triangle's
// corners and draw a torn one reaching to the line's end.
TEST_F(RenderPane, MixedTriangleAndLineObjDrawsOnlyItsTriangles) {
    showAndWaitForFirstDraw();
    writeFile(folder.str("mixed.obj"),
              "v -10 -10 0\nv -6 -10 0\nv -8 -6 0\nv 10 10 0\nv 10 -10 0\n"
              "l 4 5\nf 1 2 3\n");
    load(folder.str("mixed.obj"));
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_EQ(viewer->model->meshes[0].indexCount, 3u);
    viewer->upAxis = UpAxis::Y;  // the flat file seen face on
    camera.front = glm::vec3(0, 0, -1);
    camera.up = glm::vec3(0, 1, 0);
    camera.right = glm::vec3(1, 0, 0);
    camera.position = glm::vec3(0, 0, 40);
    const auto pixels = frame();
    int drawnLeft = 0, drawnRight = 0;
    for (int y = 0; y < viewer->h(); ++y) {
        for (int x = 0; x < viewer->w(); ++x) {
            if (isClearColour(pixelOf(pixels, x, y))) continue;
            (x < viewer->w() / 3 ? drawnLeft : drawnRight)++;
        }
    }
    EXPECT_GT(drawnLeft, 100) << "the triangle";
    EXPECT_EQ(drawnRight, 0) << "nothing towards the line";
}

// With a model shown and no input the pane asks for no frame; any change of the
// view asks for one.
TEST_F(RenderPane, RedrawsOnlyWhenTheViewChanged) {
    showAndWaitForFirstDraw();
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
    load(folder.str("cube.stl"));
    viewer->redraw();
    Fl::flush();
    ASSERT_EQ(viewer->damage(), 0);
    FLTKObjectViewer::viewerTimerCallback(viewer);
    EXPECT_EQ(viewer->damage(), 0) << "an idle tick";
    camera.zoom -= 1.0f;
    FLTKObjectViewer::viewerTimerCallback(viewer);
    EXPECT_NE(viewer->damage(), 0) << "a moved camera";
    Fl::flush();
    viewer->rotationZ += 5.0f;
    FLTKObjectViewer::viewerTimerCallback(viewer);
    EXPECT_NE(viewer->damage(), 0) << "a rolled model";
    Fl::flush();
    for (const auto& change : std::vector<std::function<void()>>{[&] { viewer->upAxis = UpAxis::Y; },
                                                                 [&] { viewer->showBedGrid = !viewer->showBedGrid; }}) {
        change();
        FLTKObjectViewer::viewerTimerCallback(viewer);
        EXPECT_NE(viewer->damage(), 0) << "a setting of the View menu";
        Fl::flush();
    }
}

// Once the view has been still a moment the pane lets the driver free its last frame's
// data, without a frame of its own: what is on screen stays, and later frames draw
// into the pane as before.
TEST_F(RenderPane, StillViewLetsTheLastFrameGoAndDrawsOnAsBefore) {
    showAndWaitForFirstDraw();
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
    load(folder.str("cube.stl"));
    viewer->rotationZ = 30.0f;
    const auto turned = frame();
    viewer->rotationZ = 0.0f;
    viewer->redraw();
    Fl::flush();
    EXPECT_TRUE(viewer->holdsLastFrame());
    FLTKObjectViewer::viewerTimerCallback(viewer);
    EXPECT_TRUE(viewer->holdsLastFrame()) << "not at once: a drag would pay for it each frame";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (viewer->holdsLastFrame() && std::chrono::steady_clock::now() < until) Fl::wait(0.05);
    EXPECT_FALSE(viewer->holdsLastFrame());
    // An expose from the window system may come meanwhile; a redraw would be all.
    EXPECT_EQ(viewer->damage() & FL_DAMAGE_ALL, 0) << "no frame asked for";
    viewer->rotationZ = 30.0f;
    EXPECT_TRUE(frame() == turned) << "the next frame draws into the pane";
}

// A click reads on a worker thread: the window's loop goes on, the shown model stays
// until the new one is ready, and of two clicks the later one wins.
TEST_F(RenderPane, BackgroundLoadKeepsTheShownModelUntilReadyAndTheLaterClickWins) {
    ASSERT_NO_FATAL_FAILURE(showTwoBoxesWithACubeBeside());
    std::string text = "solid big\n";  // text is slow to read: the loop must run meanwhile
    for (int i = 0; i < 100000; ++i)
        text += "facet normal 0 0 1\nouter loop\nvertex " + std::to_string(i) +
                " 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n";
    writeFile(folder.str("big.stl"), text + "endsolid big\n");

    viewer->model->loadModelInBackground(folder.str("big.stl"));
    bool loopRan = false;
    Fl::add_timeout(
        0.0, [](void* flag) { *static_cast<bool*>(flag) = true; }, &loopRan);
    while (!loopRan) Fl::wait(0.01);
    EXPECT_EQ(viewer->model->meshes.size(), 2u) << "the boxes stay while the file is read";
    viewer->model->waitForBackgroundLoad();
    EXPECT_EQ(viewer->model->shownPath, folder.str("big.stl"));
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    // Every facet shares its last two corners with the others (and the second facet's
    // first is one of them), so each is held once.
    EXPECT_EQ(viewer->model->meshes[0].indexCount, 300000u);
    EXPECT_EQ(viewer->model->meshes[0].vertexCount, 100001u);

    testing::internal::CaptureStdout();
    viewer->model->loadModelInBackground(folder.str("boxes.obj"));
    viewer->model->loadModelInBackground(folder.str("absent.stl"));
    viewer->model->loadModelInBackground(folder.str("cube.stl"));
    viewer->model->waitForBackgroundLoad();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "superseded reads say nothing";
    EXPECT_EQ(viewer->model->shownPath, folder.str("cube.stl"));
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_EQ(viewer->model->meshes[0].vertexCount, 36u);
    EXPECT_FALSE(isClearColour(centreOf(frame())));

    testing::internal::CaptureStdout();
    viewer->model->loadModelInBackground(folder.str("absent.stl"));
    viewer->model->waitForBackgroundLoad();
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("ERROR::ASSIMP::", 0), 0u);
    EXPECT_TRUE(viewer->model->meshes.empty());
}

// A click on another file stops a large read still running, instead of letting it
// read to its end unseen; the later file is the one shown.
TEST_F(RenderPane, SupersededReadStopsAndTheLaterClickIsShown) {
    showAndWaitForFirstDraw();
    fixtures::writeZeroStl(folder.str("big.stl"), 5000000);
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);

    testing::internal::CaptureStdout();
    viewer->model->loadModelInBackground(folder.str("big.stl"));
    viewer->model->loadModelInBackground(folder.str("cube.stl"));
    viewer->model->waitForBackgroundLoad();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(viewer->model->stoppedReads(), 1u) << "the 5M-triangle read ended before its end";
    EXPECT_EQ(viewer->model->shownPath, folder.str("cube.stl"));
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_EQ(viewer->model->meshes[0].vertexCount, 36u);
    EXPECT_FALSE(isClearColour(centreOf(frame())));
}

TEST_F(RenderPane, LoadBeforeTheFirstDrawIsShownOnceThePaneIs) {
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
    EXPECT_EQ(load(folder.str("cube.stl")), "");
    EXPECT_TRUE(viewer->model->meshes.empty());
    showAndWaitForFirstDraw();
    EXPECT_EQ(viewer->model->meshes.size(), 1u);
    EXPECT_FALSE(isClearColour(centreOf(frame())));
}

TEST_F(RenderPane, ShaderBuildReportsEachFailureInOrder) {
    showAndWaitForFirstDraw();
    viewer->make_current();
    const std::string shaders = (std::filesystem::path(DRAVENMOSS_SOURCE_DIR) / "shaders").string();
    const std::string vertex = shaders + "/model_loading.vs";
    const std::string fragment = shaders + "/model_loading.fs";
    writeFile(folder.str("empty.fs"), "");
    const std::string read = "ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ";
    const std::string vertexError = "ERROR::SHADER_COMPILATION_ERROR of type: VERTEX\n";
    const std::string fragmentError = "ERROR::SHADER_COMPILATION_ERROR of type: FRAGMENT\n";
    const std::string linkError = "ERROR::PROGRAM_LINKING_ERROR of type: PROGRAM\n";
    const std::string separator = "\n -- --------------------------------------------------- -- \n";
    struct Case {
        std::string vertexPath, fragmentPath;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {vertex, fragment, {}},
        {folder.str("absent.vs"), folder.str("absent.fs"), {read, vertexError, fragmentError, linkError}},
        {vertex, folder.str("absent.fs"), {read, vertexError, fragmentError, linkError}},
        {vertex, folder.str("empty.fs"), {fragmentError, linkError}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vertexPath + " + " + c.fragmentPath);
        Shader shader;
        testing::internal::CaptureStdout();
        shader.build(c.vertexPath.c_str(), c.fragmentPath.c_str());
        const std::string output = testing::internal::GetCapturedStdout();
        std::size_t at = 0;
        for (const std::string& message : c.messages) {
            const std::size_t found = output.find(message, at);
            ASSERT_NE(found, std::string::npos) << message << " in order in:\n" << output;
            at = found + message.size();
        }
        EXPECT_EQ(occurrences(output, "ERROR::"), static_cast<int>(c.messages.size())) << output;
        const bool readFailed = !c.messages.empty() && c.messages[0] == read;
        const int buildErrors = static_cast<int>(c.messages.size()) - (readFailed ? 1 : 0);
        EXPECT_EQ(occurrences(output, separator), buildErrors) << output;
        EXPECT_NE(shader.programId.name(), 0u);
    }
}

TEST_F(RenderPane, TexturesUploadWithTheirOwnChannelsAndRowLength) {
    showAndWaitForFirstDraw();
    viewer->make_current();
    struct Case {
        int channels, width, height;
        GLenum internalFormat;
        int readChannels;
    };
    const Case cases[] = {{1, 3, 2, GL_RED, 1}, {3, 5, 3, GL_RGB, 3}, {4, 5, 3, GL_RGBA, 4}, {2, 3, 3, GL_RGBA, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, width " << c.width);
        std::vector<unsigned char> pixels(static_cast<std::size_t>(c.width * c.height * c.channels));
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(7 + 13 * i);
        const std::string name = "image" + std::to_string(c.channels) + ".png";
        fixtures::writePng(folder.str(name), c.width, c.height, pixels, c.channels);

        const unsigned id = loadTextureFile(name, folder.str());
        glBindTexture(GL_TEXTURE_2D, id);
        GLint format = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        EXPECT_EQ(static_cast<GLenum>(format), c.internalFormat);

        std::vector<unsigned char> back(static_cast<std::size_t>(c.width * c.height * c.readChannels));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        const GLenum readFormat = c.readChannels == 1 ? GL_RED : c.readChannels == 3 ? GL_RGB : GL_RGBA;
        glGetTexImage(GL_TEXTURE_2D, 0, readFormat, GL_UNSIGNED_BYTE, back.data());
        std::vector<unsigned char> expected = pixels;
        if (c.channels == 2) {  // grey with alpha widens to grey, grey, grey, alpha
            expected.clear();
            for (std::size_t i = 0; i < pixels.size(); i += 2)
                expected.insert(expected.end(), {pixels[i], pixels[i], pixels[i], pixels[i + 1]});
        }
        EXPECT_EQ(back, expected);
    }

    testing::internal::CaptureStdout();
    const unsigned first = loadTextureFile("absent.png", folder.str());
    const unsigned second = loadTextureFile("absent.png", folder.str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Texture failed to load at path: absent.png\nTexture failed to load at path: absent.png\n");
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
}

class RenderPaneInput : public RenderPane {
protected:
    int send(int event, int x = 0, int y = 0, int dy = 0, int key = 0) {
        Fl::e_x = x;
        Fl::e_y = y;
        Fl::e_dy = dy;
        Fl::e_keysym = key;
        return viewer->handle(event);
    }
};

// W A S D and the arrows turn the camera about the model as a drag does (the model's
// front goes the key's way); Q and E roll it; every key is consumed.
TEST_F(RenderPaneInput, KeysTurnTheModelInFiveDegreeSteps) {
    showAndWaitForFirstDraw();
    struct Case {
        int key;
        float yaw, pitch, roll;
    };
    const Case cases[] = {{FL_Up, 0, 5, 0},    {'w', 0, 5, 0},  {FL_Down, 0, -5, 0}, {'s', 0, -5, 0},
                          {FL_Left, -5, 0, 0}, {'a', -5, 0, 0}, {FL_Right, 5, 0, 0}, {'d', 5, 0, 0},
                          {'q', 0, 0, -5},     {'e', 0, 0, 5},  {'x', 0, 0, 0},      {FL_Tab, 0, 0, 0}};
    for (const Case& c : cases) {
        camera = Camera();
        camera.position = {0.0f, 0.0f, 30.0f};
        viewer->rotationZ = 0;
        EXPECT_EQ(send(FL_KEYDOWN, 0, 0, 0, c.key), 1) << "key " << c.key;
        EXPECT_FLOAT_EQ(camera.yaw, Camera().yaw + c.yaw) << "key " << c.key;
        EXPECT_FLOAT_EQ(camera.pitch, Camera().pitch + c.pitch) << "key " << c.key;
        EXPECT_EQ(viewer->rotationZ, c.roll) << "key " << c.key;
        EXPECT_NEAR(glm::length(camera.position), 30.0f, 1e-3f) << "the eye keeps its distance";
    }
    EXPECT_EQ(send(FL_KEYDOWN, 0, 0, 0, FL_Escape), 1) << "a stray Escape must not close the window";
    viewer->rotationZ = 0;
    for (int i = 0; i < 80; ++i) send(FL_KEYDOWN, 0, 0, 0, 'e');
    EXPECT_EQ(viewer->rotationZ, 400.0f);  // not wrapped
    for (int i = 0; i < 40; ++i) send(FL_KEYDOWN, 0, 0, 0, 'w');
    EXPECT_EQ(camera.pitch, 89.0f) << "tilted short of the pole";
}

TEST_F(RenderPaneInput, WheelStepsTheFieldOfViewWithinOneAndNinety) {
    showAndWaitForFirstDraw();
    for (int i = 0; i < 45; ++i) EXPECT_EQ(send(FL_MOUSEWHEEL, 0, 0, 3), 1);
    EXPECT_EQ(camera.zoom, 90.0f);
    send(FL_MOUSEWHEEL, 0, 0, 1);
    EXPECT_EQ(camera.zoom, 90.0f);

    camera = Camera();
    for (int i = 0; i < 44; ++i) send(FL_MOUSEWHEEL, 0, 0, -1);
    EXPECT_EQ(camera.zoom, 1.0f);
}

TEST_F(RenderPaneInput, DragTurnsTheCameraFromWhereTheClickWas) {
    showAndWaitForFirstDraw();
    EXPECT_EQ(send(FL_PUSH, 100, 200), 1);
    EXPECT_EQ(Fl::focus(), viewer);
    EXPECT_EQ(send(FL_DRAG, 110, 200), 1);  // 10 px right
    EXPECT_NEAR(camera.yaw, -44.0f, 1e-5f);
    EXPECT_EQ(camera.pitch, -30.0f);

    send(FL_PUSH, 300, 300);  // a new click moves the origin: no jump
    send(FL_DRAG, 300, 290);  // 10 px up
    EXPECT_NEAR(camera.yaw, -44.0f, 1e-5f);
    EXPECT_NEAR(camera.pitch, -29.0f, 1e-5f);

    send(FL_DRAG, 300, -5000);
    EXPECT_EQ(camera.pitch, 89.0f);
    send(FL_DRAG, 300, 9000);
    EXPECT_EQ(camera.pitch, -89.0f);
}

// Both shaders need GLSL 3.30: an older context is refused in the pane and on the
// console, and the program goes on without a preview.
TEST(RenderPaneDeathTest, ContextBelowThreeThreeIsRefusedWithTheReason) {
#ifdef _WIN32
    // The older context is asked of Mesa through its variables; under Wine they
    // are the Windows program's, which Mesa on the Linux side never reads.
    if (runningUnderWine()) GTEST_SKIP() << "Mesa outside Wine does not see the Windows program's variables";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& [gl, glsl] : {std::pair{"3.1", "140"}, {"2.1", "120"}}) {
        SCOPED_TRACE(gl);
        EXPECT_EXIT(
            {
                setenv("MESA_GL_VERSION_OVERRIDE", gl, 1);
                setenv("MESA_GLSL_VERSION_OVERRIDE", glsl, 1);
                Fl_Window window(200, 200);
                auto* viewer = new FLTKObjectViewer(0, 0, 200, 200);
                window.end();
                window.show();
                waitForFirstDraw(*viewer);
                const std::string expected =
                    std::string("The 3D preview needs OpenGL 3.3; this display offers OpenGL ") + gl + ".";
                std::exit(viewer->message() == expected ? 0 : 1);
            },
            testing::ExitedWithCode(0), std::string("needs OpenGL 3.3; this display offers OpenGL ") + gl);
    }
}

// Files as downloads leave them: each is refused with Assimp's reason and the
// pane cleared, or what is valid in it is loaded; never a crash or NaN.
TEST_F(RenderPane, DamagedFilesAreRefusedOrLoadWhatIsValid) {
    showAndWaitForFirstDraw();
    fixtures::writeCubeStl(folder.str("cube.stl"), 20.0f);
    std::string truncated = readFile(folder.str("cube.stl"));
    truncated.resize(84 + 50 * 3 + 20);  // the header promises 12 triangles; 3 and a bit follow
    struct Case {
        const char* name;
        std::string content;
        bool mustRefuse;  // otherwise refusing and loading the valid part are both sound
    } cases[] = {
        {"empty.stl", "", true},
        {"truncated.stl", truncated, true},
        {"garbage.stl",
         "solid junk\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 0\n   vertex 1 0 0\n   vertex 0 1 0\n"
         "  endloop\n endfacet\n%%%% not a line of STL \x01\x02\n vertex nan nan\nendsolid junk\n",
         false},
        {"empty.obj", "", true},
        {"garbage.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nthis is no obj line\nf 1 2 3\nf 7 8 9\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        load(folder.str("cube.stl"));
        ASSERT_EQ(viewer->model->meshes.size(), 1u);
        writeFile(folder.str(c.name), c.content);
        const std::string output = load(folder.str(c.name));
        if (output.rfind("ERROR::ASSIMP::", 0) == 0) {
            EXPECT_TRUE(viewer->model->meshes.empty());
        } else {
            EXPECT_FALSE(c.mustRefuse) << output;
            viewer->make_current();
            for (const Mesh& mesh : viewer->model->meshes) {
                for (const Vertex& v : uploadedVertices(mesh)) {
                    EXPECT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y) &&
                                std::isfinite(v.position.z));
                }
            }
        }
        frame();  // and it still draws
    }
}

namespace {

// What a lit pixel of the model shows: one of the pure colours, the usual model colour, or else.
enum class Shade { Red, Green, Blue, Usual, Other };

Shade shadeOf(const Pixel& p) {
    const auto pure = [](int main, int a, int b) { return main > 40 && a * 4 < main && b * 4 < main; };
    if (pure(p.r, p.g, p.b)) return Shade::Red;
    if (pure(p.g, p.r, p.b)) return Shade::Green;
    if (pure(p.b, p.r, p.g)) return Shade::Blue;
    if (p.r > p.g + 30 && p.g > p.b + 10 && p.g * 4 > p.r) return Shade::Usual;
    return Shade::Other;
}

}  // namespace

#ifndef DRAVENMOSS_WITHOUT_THREEMF_READER  // Not on Windows: its direct 3MF reader (colours, package pictures) is
                                           // not built there; Assimp reads a 3MF instead.
// The coloured cube's faces are drawn in their own colours, whichever faces the view
// shows; an object-wide colour and the usual colour sit side by side in one model.
TEST_F(RenderPane, ThreeMfColoursAreDrawnPerTriangleAndPerObject) {
    showAndWaitForFirstDraw();
    const auto countShades = [this] {
        const auto pixels = frame();
        std::array<int, 5> counts{};
        for (int y = 0; y < viewer->h(); ++y)
            for (int x = 0; x < viewer->w(); ++x)
                if (!isClearColour(pixelOf(pixels, x, y))) ++counts[int(shadeOf(pixelOf(pixels, x, y)))];
        return counts;
    };
    writeFile(folder.path() / "coloured.3mf", fixtures::colouredCubeThreeMf(20.0f));
    EXPECT_EQ(load(folder.str("coloured.3mf")), "");
    ASSERT_EQ(viewer->model->meshes.size(), 1u);
    auto counts = countShades();
    const int model = counts[0] + counts[1] + counts[2] + counts[3] + counts[4];
    EXPECT_GT(model, 1000);
    // Edges blend and highlights whiten a few pixels; the rest is the faces' own colours.
    EXPECT_GE(counts[0] + counts[1] + counts[2], model * 9 / 10)
        << counts[0] << " red, " << counts[1] << " green, " << counts[2] << " blue of " << model;
    EXPECT_EQ(counts[int(Shade::Usual)], 0);

    writeFile(folder.path() / "two.3mf",
              fixtures::threeMf(fixtures::threeMfPart(
                  "<basematerials id=\"1\"><base displaycolor=\"#00FF00\"/></basematerials>" +
                      fixtures::cubeObjectXml(2, 20.0f, "pid=\"1\" pindex=\"0\"") + fixtures::cubeObjectXml(3, 20.0f),
                  "<item objectid=\"2\"/><item objectid=\"3\" transform=\"1 0 0 0 1 0 0 0 1 40 0 0\"/>")));
    EXPECT_EQ(load(folder.str("two.3mf")), "");
    ASSERT_EQ(viewer->model->meshes.size(), 2u);
    counts = countShades();
    EXPECT_GT(counts[int(Shade::Green)], 500);
    EXPECT_GT(counts[int(Shade::Usual)], 500);
    EXPECT_EQ(counts[int(Shade::Red)] + counts[int(Shade::Blue)], 0);
}
#endif
