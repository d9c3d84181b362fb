// dravenmoss-thumbnailer as a file manager runs it, without a display: its exit
// status, its output file and its line for a good, a damaged, a too large and an
// unwritable case.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "tests/ModelFixtures.h"
#include "tests/ProcessSupport.h"
#include "tests/TestSupport.h"
#include "tests/ThumbnailSupport.h"
#include "thumbnail/PngFile.h"
#include "thumbnail/Thumbnailer.h"
#include "thumbnail/Thumbnails.h"

namespace fs = std::filesystem;
using namespace thumbnailtest;

namespace {

struct Finished {
    int status;
    std::string err;
};

Finished thumbnailer(const TempDir& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {"env", "-u", "DISPLAY", DRAVENMOSS_THUMBNAILER};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child(argv, dir.str(), dir.str("out.txt"), dir.str("err.txt"));
    const int status = child.wait(std::chrono::seconds(60));
    return {status, readFile(dir.path() / "err.txt")};
}

bool onlyTheModelsAreLeft(const fs::path& folder, const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::vector<std::string> wanted = expected;
    std::sort(wanted.begin(), wanted.end());
    return names == wanted;
}

}  // namespace

TEST(Thumbnailer, DrawsAModelGivenByPathOrUriIntoThePngItWasAskedFor) {
    TempDir dir;
    const std::string model = dir.str("a folder/Würfel.stl");
    fs::create_directories(dir.path() / "a folder");
    fixtures::writeCubeStl(model, 10.0f);
    const std::string uri = thumbnail::fileUri(model);
    for (const std::string& input : {model, uri}) {
        SCOPED_TRACE(input);
        const std::string output = dir.str("out.png");
        fs::remove(output);
        const Finished run = thumbnailer(dir, {"-s", "96", input, output});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        std::map<std::string, std::string> texts;
        const auto image = thumbnail::readPng(output, texts);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 96);
        EXPECT_TRUE(isModelColour(pixelAt(*image, 48, 48))) << describe(pixelAt(*image, 48, 48));
        EXPECT_EQ(alphaAt(*image, 0, 0), 0) << "a transparent background";
        EXPECT_EQ(alphaAt(*image, 48, 48), 255);
        EXPECT_EQ(texts["Thumb::URI"], uri);
    }
}

// The desktop's view of a 3MF: the package's own picture when it has one, else its
// model in its colours; the thumbnailer reads no config.ini for either.
TEST(Thumbnailer, DrawsAThreeMfAsItsOwnPictureOrInItsColours) {
    TempDir dir;
    const std::string model = fixtures::threeMfPart(fixtures::cubeObjectXml(1, 10.0f), "<item objectid=\"1\"/>");
    writeFile(dir.path() / "pictured.3mf",
              fixtures::threeMfPackage(
                  {{"3D/3dmodel.model", model}, {"Metadata/plate_1.png", fixtures::pngBytes(512, 512, 250, 250, 0)}}));
    writeFile(dir.path() / "coloured.3mf", fixtures::colouredCubeThreeMf(10.0f));
    writeFile(dir.path() / "config.ini", "[View]\npackage_thumbnails = off\n");
    for (const char* name : {"pictured.3mf", "coloured.3mf"}) {
        SCOPED_TRACE(name);
        const std::string output = dir.str(std::string(name) + ".png");
        const Finished run = thumbnailer(dir, {"-s", "128", dir.str(name), output});
        ASSERT_EQ(run.status, 0) << run.err;
        std::map<std::string, std::string> texts;
        const auto image = thumbnail::readPng(output, texts);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, 128);
        const Rgb centre = pixelAt(*image, 64, 64);
        if (std::string(name) == "pictured.3mf") {
            EXPECT_EQ(describe(centre), "250,250,0");
            EXPECT_EQ(describe(pixelAt(*image, 0, 0)), "250,250,0");
        } else {
            EXPECT_FALSE(isModelColour(centre)) << describe(centre);
            EXPECT_FALSE(isBackground(centre)) << describe(centre);
            EXPECT_EQ(alphaAt(*image, 0, 0), 0) << "a transparent background";
        }
    }
}

TEST(Thumbnailer, FailsWithALineAndNoOutputForWhatItCannotDraw) {
    TempDir dir;
    writeFile(dir.path() / "damaged.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2\n");
    writeFile(dir.path() / "empty.obj", "");
    // A sparse file just above the limit: refused by its size, never read.
    { std::ofstream(dir.path() / "huge.stl", std::ios::binary); }
    fs::resize_file(dir.path() / "huge.stl", thumbnail::maxModelBytes + 1);
    fs::create_directories(dir.path() / "models");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string line;
    } cases[] = {
        {{"-s", "128", dir.str("damaged.stl"), dir.str("o.png")}, 1, dir.str("damaged.stl") + ": ERROR::ASSIMP::"},
        {{"-s", "128", dir.str("empty.obj"), dir.str("o.png")}, 1, dir.str("empty.obj") + ": ERROR::ASSIMP::"},
        {{"-s", "128", dir.str("huge.stl"), dir.str("o.png")}, 1, "huge.stl: larger than the 256 MiB limit"},
        {{"-s", "128", dir.str("missing.stl"), dir.str("o.png")}, 1, "missing.stl: not a regular file"},
        {{"-s", "128", dir.str("models"), dir.str("o.png")}, 1, "models: not a regular file"},
        {{"-s", "128", "smb://host/share/a.stl", dir.str("o.png")}, 1, "a.stl: not a local file URI"},
        {{"-s", "0", dir.str("damaged.stl"), dir.str("o.png")},
         2,
         "Usage: dravenmoss-thumbnailer -s SIZE INPUT OUTPUT"},
        {{"-s", "128", dir.str("damaged.stl")}, 2, "Usage: dravenmoss-thumbnailer -s SIZE INPUT OUTPUT"},
    };
    for (const Case& c : cases) {
        const Finished run = thumbnailer(dir, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.line << "\n" << run.err;
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(
            onlyTheModelsAreLeft(dir.path(), {"damaged.stl", "empty.obj", "huge.stl", "models", "out.txt", "err.txt"}))
            << c.line;
    }
}

TEST(Thumbnailer, AnOutputFolderItCannotWriteGivesALineAndNoPartialFile) {
    TempDir dir;
    fs::permissions(dir.path(), fs::perms::all);
    fixtures::writeCubeStl(dir.str("cube.stl"), 1.0f);
    fs::permissions(dir.path() / "cube.stl", fs::perms::all);
    fs::create_directories(dir.path() / "locked");
    fs::permissions(dir.path() / "locked",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    // Finished as an ordinary user: root writes anywhere.
    int exitCode = -1;
    const std::string err = runAsUnprivilegedUser(
        [&](int out) {
            dup2(out, 2);
            unsetenv("DISPLAY");
            execl(DRAVENMOSS_THUMBNAILER, DRAVENMOSS_THUMBNAILER, "-s", "64", dir.str("cube.stl").c_str(),
                  dir.str("locked/cube.png").c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        exitCode);
    EXPECT_EQ(exitCode, 1) << err;
    EXPECT_NE(err.find("Thumbnail not written: "), std::string::npos) << err;
    EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
}

TEST(Thumbnailer, AModelThatOutlastsTheTimeLimitEndsItWithNoOutput) {
    TempDir dir;
    // Big enough that reading and drawing it takes far longer than the limit.
    std::vector<fixtures::Triangle> triangles;
    const float low[3] = {0, 0, 0};
    for (int i = 0; i < 20000; ++i) {
        const float high[3] = {1.0f + i, 2.0f, 3.0f};
        for (const auto& t : fixtures::boxTriangles(low, high)) triangles.push_back(t);
    }
    fixtures::writeBinaryStl(dir.str("slow.stl"), triangles);
    const std::string output = dir.str("slow.png");
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(dir.str("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        std::string arguments[] = {"dravenmoss-thumbnailer", "-s", "256", dir.str("slow.stl"), output};
        char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                        arguments[3].data(), arguments[4].data(), nullptr};
        _exit(thumbnail::runThumbnailer(5, argv, std::chrono::milliseconds(1)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readFile(dir.path() / "err.txt"), "dravenmoss-thumbnailer: gave up after 1 ms\n");
    EXPECT_TRUE(onlyTheModelsAreLeft(dir.path(), {"slow.stl", "err.txt"}));
}
