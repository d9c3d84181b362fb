// dravenmoss-thumbnailer as a file manager runs it, without a display: its exit
// status, its output file and its line for a good, a damaged, a too large and an
// unwritable case, and what it does with an OUTPUT that is there already.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <iostream>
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

// What a run leaves to check: the exit status as ChildProcess::wait gives it, and all that was
// written to standard error.
struct Finished {
    int status;
    std::string err;
};

// Runs the program with the test's folder as its working folder and waits for it. Its two output
// files, out.txt and err.txt, stay in that folder, so checks of what is left there must expect
// them. With an empty cacheHome, XDG_CACHE_HOME is whatever the test itself was started with.
Finished thumbnailer(const TempDir& dir, const std::vector<std::string>& arguments, const std::string& cacheHome = "") {
#ifdef _WIN32
    std::vector<std::string> argv = {DRAVENMOSS_THUMBNAILER};  // Windows' windows need no display to be hidden
    (void)cacheHome;
#else
    // env expects its options first, then NAME=value pairs, then the program, so the order of
    // these additions matters. Only the child's environment changes.
    std::vector<std::string> argv = {"env", "-u", "DISPLAY"};
    if (!cacheHome.empty()) argv.push_back("XDG_CACHE_HOME=" + cacheHome);
    argv.push_back(DRAVENMOSS_THUMBNAILER);
#endif
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess child(argv, dir.str(), dir.str("out.txt"), dir.str("err.txt"));
    const int status = child.wait(std::chrono::seconds(60));
    // Read after the wait, when the program has finished writing.
    return {status, readFile(dir.path() / "err.txt")};
}

// True only for exactly the expected names, so a leftover temporary fails it just as a missing
// model does. Both lists are sorted because a directory is read in no particular order. Subfolders
// count by name and are not entered.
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
    // The space and the ü cannot stand unescaped in a URI, so the path and the URI are truly
    // different inputs and the second one has to be decoded to find the file.
    const std::string model = dir.str("a folder/Würfel.stl");
    fs::create_directories(dir.path() / "a folder");
    fixtures::writeCubeStl(model, 10.0f);
    const std::string uri = thumbnail::fileUri(model);
    for (const std::string& input : {model, uri}) {
        SCOPED_TRACE(input);
        const std::string output = dir.str("out.png");
        // Without this the second pass could succeed on the picture that the first one wrote.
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
        // The same URI is expected for both inputs, so a plain path must be turned into its URI
        // before it is recorded.
        EXPECT_EQ(texts["Thumb::URI"], uri);
    }
}

#ifndef DRAVENMOSS_WITHOUT_THREEMF_READER  // Not on Windows: its direct 3MF reader (colours, package pictures) is
                                           // not built there; Assimp reads a 3MF instead.
// The desktop's view of a 3MF: the package's own picture when it has one, else its
// model in its colours; the thumbnailer reads no config.ini for either.
TEST(Thumbnailer, DrawsAThreeMfAsItsOwnPictureOrInItsColours) {
    TempDir dir;
    const std::string model = fixtures::threeMfPart(fixtures::cubeObjectXml(1, 10.0f), "<item objectid=\"1\"/>");
    // The picture is just added as a part here; no path is passed to name it as the package's
    // thumbnail.
    writeFile(dir.path() / "pictured.3mf",
              fixtures::threeMfPackage(
                  {{"3D/3dmodel.model", model}, {"Metadata/plate_1.png", fixtures::pngBytes(512, 512, 250, 250, 0)}}));
    writeFile(dir.path() / "coloured.3mf", fixtures::colouredCubeThreeMf(10.0f));
    // Lies in the working folder of the run and turns package pictures off. If it were read,
    // pictured.3mf would be drawn from its cube and the colour checks below would fail.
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
            // The corner matters as much as the centre: a picture fills the frame, while a drawn
            // model leaves its corners transparent.
            EXPECT_EQ(describe(pixelAt(*image, 0, 0)), "250,250,0");
        } else {
            EXPECT_FALSE(isModelColour(centre)) << describe(centre);
            EXPECT_FALSE(isBackground(centre)) << describe(centre);
            EXPECT_EQ(alphaAt(*image, 0, 0), 0) << "a transparent background";
        }
    }
}
#endif

TEST(Thumbnailer, FailsWithALineAndNoOutputForWhatItCannotDraw) {
    TempDir dir;
    // Text STL that breaks off inside its first vertex, after two of the three coordinates.
    writeFile(dir.path() / "damaged.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2\n");
    writeFile(dir.path() / "empty.obj", "");
    // A sparse file just above the limit: refused by its size, never read.
    { std::ofstream(dir.path() / "huge.stl", std::ios::binary); }
    // One byte over: with the 256 MiB named in the expected line, that is 268,435,457 bytes.
    // resize_file needs an existing file, hence the empty one made just before.
    fs::resize_file(dir.path() / "huge.stl", thumbnail::maxModelBytes + 1);
    fs::create_directories(dir.path() / "models");
    // One run and what it must give. Status 1 means that the input could not be drawn, 2 that the
    // command line was wrong. The size 0 case names a damaged model yet expects 2, so the
    // arguments have to be judged before the model is read.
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
        // A part of the line is enough, because the full text holds the temporary folder's path or
        // the importer's own details.
        EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
        // Exactly one newline: the importer's messages must not add lines of their own.
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        // Checked after every case, so neither o.png nor a temporary may appear even for a moment
        // that outlasts the run.
        EXPECT_TRUE(
            onlyTheModelsAreLeft(dir.path(), {"damaged.stl", "empty.obj", "huge.stl", "models", "out.txt", "err.txt"}))
            << c.line;
    }
}

#ifndef _WIN32  // Not on Windows: it runs code in a forked child, and Windows has no fork.
TEST(Thumbnailer, AnOutputFolderItCannotWriteGivesALineAndNoPartialFile) {
    TempDir dir;
    // The program runs as another user here and must be able to reach the model, so everything but
    // the locked folder is opened up.
    fs::permissions(dir.path(), fs::perms::all);
    fixtures::writeCubeStl(dir.str("cube.stl"), 1.0f);
    fs::permissions(dir.path() / "cube.stl", fs::perms::all);
    fs::create_directories(dir.path() / "locked");
    // Mode 0505: the folder can be entered and listed, but nobody has the right to write in it.
    fs::permissions(dir.path() / "locked",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    // Finished as an ordinary user: root writes anywhere.
    int exitCode = -1;
    const std::string err = runAsUnprivilegedUser(
        [&](int out) {
            // Standard error goes to the helper's descriptor before the exec, which keeps open
            // descriptors, so the program's line comes back in err.
            dup2(out, 2);
            unsetenv("DISPLAY");
            // execl returns only when it fails. The 127 then differs from the expected 1, so a
            // program that did not start cannot pass for a refusal. The cast is needed because the
            // list ends with a null pointer passed through variadic arguments.
            execl(DRAVENMOSS_THUMBNAILER, DRAVENMOSS_THUMBNAILER, "-s", "64", dir.str("cube.stl").c_str(),
                  dir.str("locked/cube.png").c_str(), static_cast<char*>(nullptr));
            return 127;
        },
        exitCode);
    EXPECT_EQ(exitCode, 1) << err;
    EXPECT_NE(err.find("Thumbnail not written: "), std::string::npos) << err;
    EXPECT_NE(err.find("Permission denied"), std::string::npos) << err;
    // A temporary beside the output would show here as well as the output itself.
    EXPECT_TRUE(fs::is_empty(dir.path() / "locked"));
}
#endif

#ifndef _WIN32  // Not on Windows: it runs code in a forked child, and Windows has no fork.
TEST(Thumbnailer, AModelThatOutlastsTheTimeLimitEndsItWithNoOutput) {
    TempDir dir;
    // Big enough that reading and drawing it takes far longer than the limit.
    std::vector<fixtures::Triangle> triangles;
    const float low[3] = {0, 0, 0};
    // 20,000 boxes that share one corner and grow along x, the last reaching 1 + 19999 = 20000.
    for (int i = 0; i < 20000; ++i) {
        const float high[3] = {1.0f + i, 2.0f, 3.0f};
        for (const auto& t : fixtures::boxTriangles(low, high)) triangles.push_back(t);
    }
    fixtures::writeBinaryStl(dir.str("slow.stl"), triangles);
    const std::string output = dir.str("slow.png");
    // The limit is an argument of runThumbnailer and not an option on the command line, so the
    // function is called in a forked child instead of starting the program.
    const pid_t child = fork();
    if (child == 0) {
        const int err = open(dir.str("err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(err, 2);
        // The strings own the characters that argv points to, so they must stay alive during the
        // call. The count passed is 5, without the closing null pointer.
        std::string arguments[] = {"dravenmoss-thumbnailer", "-s", "256", dir.str("slow.stl"), output};
        char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(),
                        arguments[3].data(), arguments[4].data(), nullptr};
        // _exit ends the child at once: the destructors of the test, TempDir's among them, and the
        // test framework's own ending must run only in the parent.
        _exit(thumbnail::runThumbnailer(5, argv, std::chrono::milliseconds(1)));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // WEXITSTATUS has a meaning only for a child that ended by exiting, not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    // A status of its own, apart from 1 for a failed thumbnail and 2 for a wrong command line.
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(readFile(dir.path() / "err.txt"), "dravenmoss-thumbnailer: gave up after 1 ms\n");
    EXPECT_TRUE(onlyTheModelsAreLeft(dir.path(), {"slow.stl", "err.txt"}));
}

TEST(Thumbnailer, AnOutputThatIsNoRegularFileOrALinkIsRefusedAndLeftAsItWas) {
    TempDir dir;
    fixtures::writeCubeStl(dir.str("cube.stl"), 1.0f);
    writeFile(dir.path() / "kept.png", "someone's file");
    // Opening a FIFO for writing normally waits for a reader, and none exists here, so a program
    // that simply opened it would hang.
    ASSERT_EQ(mkfifo(dir.str("fifo").c_str(), 0600), 0);
    fs::create_directories(dir.path() / "folder");
    // Three kinds of link. This one would pass a check that follows links, as its target is a
    // regular file; the dangling one would let a plain creating open make the file it points to.
    fs::create_symlink(dir.path() / "kept.png", dir.path() / "link-to-file");
    fs::create_symlink(dir.path() / "fifo", dir.path() / "link-to-fifo");
    fs::create_symlink(dir.path() / "nowhere", dir.path() / "dangling-link");
    std::vector<std::string> outputs = {"fifo", "folder", "link-to-file", "link-to-fifo", "dangling-link"};
    // A device node of its own, never one of the system's: /dev/null's numbers.
    if (geteuid() == 0 && mknod(dir.str("device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
        outputs.push_back("device");
    } else {
        std::cout << "[  SKIPPED ] the device case: making a device node needs root\n";
    }
    for (const std::string& name : outputs) {
        SCOPED_TRACE(name);
        struct stat before {};
        // lstat looks at the link itself. An unchanged inode and mode afterwards show that the
        // entry was neither replaced by a rename nor given other permissions.
        ASSERT_EQ(lstat(dir.str(name).c_str(), &before), 0);
        const Finished run = thumbnailer(dir, {"-s", "64", dir.str("cube.stl"), dir.str(name)});
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_NE(run.err.find("Thumbnail not written: not a regular file: " + dir.str(name)), std::string::npos)
            << run.err;
        struct stat after {};
        ASSERT_EQ(lstat(dir.str(name).c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
    // The inode checks above say nothing of writes that went through a link, so the target's
    // content is checked too.
    EXPECT_EQ(readFile(dir.path() / "kept.png"), "someone's file");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));

    // A second name of someone's file is no output of a consumer's either.
    fs::create_hard_link(dir.path() / "kept.png", dir.path() / "hard-link");
    const Finished run = thumbnailer(dir, {"-s", "64", dir.str("cube.stl"), dir.str("hard-link")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Thumbnail not written: a file with other names (hard links): " + dir.str("hard-link")),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(dir.path() / "kept.png"), "someone's file");
    for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_NE(entry.path().extension(), ".tmp") << "a temporary was left: " << entry.path();
}

TEST(Thumbnailer, AnOutputMadeAndHeldOpenByTheConsumerGetsThePngInThatVeryFile) {
    TempDir dir;
    fixtures::writeCubeStl(dir.str("cube.stl"), 1.0f);
    const std::string output = dir.str("consumer-XXXX.png");
    writeFile(output, "old bytes that are longer than nothing");
    // Opened before the run and kept. If the output were replaced by a rename, this descriptor
    // would still show the old bytes.
    const int held = open(output.c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    struct stat before {};
    ASSERT_EQ(fstat(held, &before), 0);
    const Finished run = thumbnailer(dir, {"-s", "64", dir.str("cube.stl"), output});
    ASSERT_EQ(run.status, 0) << run.err;
    // What the consumer reads through the descriptor it kept.
    std::string seen;
    char buffer[4096];
    // Reads at the offset reached so far until nothing more comes. A file of 5000 bytes gives 4096
    // at offset 0, 904 at offset 4096, then 0, which ends the loop.
    for (ssize_t n; (n = pread(held, buffer, sizeof buffer, static_cast<off_t>(seen.size()))) > 0;)
        seen.append(buffer, static_cast<std::size_t>(n));
    close(held);
    // The eight bytes that open every PNG.
    EXPECT_EQ(seen.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
    // The path and the kept descriptor must show the same bytes, with no remains of the old
    // content.
    EXPECT_EQ(seen, readFile(output));
    struct stat after {};
    ASSERT_EQ(stat(output.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    std::map<std::string, std::string> texts;
    ASSERT_TRUE(thumbnail::readPng(output, texts));
    EXPECT_EQ(texts["Thumb::URI"], thumbnail::fileUri(dir.str("cube.stl")));
}

TEST(Thumbnailer, FoldersAreMadeOnlyInsideTheThumbnailCacheAndOnlyWhenTheyAreTheUsersOwn) {
    TempDir dir;
    fixtures::writeCubeStl(dir.str("cube.stl"), 1.0f);
    // Outside the cache a missing folder stays missing.
    Finished run =
        thumbnailer(dir, {"-s", "64", dir.str("cube.stl"), dir.str("no/such/folder/o.png")}, dir.str("cache"));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("Thumbnail not written: no such folder: " + dir.str("no/such/folder")), std::string::npos)
        << run.err;
    // The topmost missing folder is checked, so not even a part of the path may have been made.
    EXPECT_FALSE(fs::exists(dir.path() / "no"));

    // Inside it they are made, readable by the user only.
    const std::string made = dir.str("cache/thumbnails/large/abc.png");
    run = thumbnailer(dir, {"-s", "64", dir.str("cube.stl"), made}, dir.str("cache"));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(made));
    struct stat info {};
    ASSERT_EQ(stat(dir.str("cache/thumbnails/large").c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and leaves the permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A cache folder planted as a link to a folder anyone may write is not followed.
    fs::create_directories(dir.path() / "planted" / "thumbnails");
    fs::create_directories(dir.path() / "open-to-all");
    // Writable by all, so the refusal cannot come from missing permissions.
    fs::permissions(dir.path() / "open-to-all", fs::perms::all);
    fs::create_symlink(dir.path() / "open-to-all", dir.path() / "planted" / "thumbnails" / "large");
    run = thumbnailer(dir, {"-s", "64", dir.str("cube.stl"), dir.str("planted/thumbnails/large/abc.png")},
                      dir.str("planted"));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("a link, not a folder: " + dir.str("planted/thumbnails/large")), std::string::npos)
        << run.err;
    // Nothing may have been written through the link, not even a temporary.
    EXPECT_TRUE(fs::is_empty(dir.path() / "open-to-all"));
}
#endif
