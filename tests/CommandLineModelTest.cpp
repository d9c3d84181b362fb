// The command line's model argument: which argument it is, the path it names,
// why a path cannot be shown, and its line among the catalogued files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ProcessSupport.h"
#include "TestSupport.h"
#include "app/CommandLineModel.h"

// The cases run from no arguments at all to two possible names. For {"", "-", "first.stl",
// "second.stl"} the answer is "first.stl": the empty string and the lone dash are passed over, and
// the second name has no effect. When nothing qualifies, the answer is an empty string.
TEST(CommandLineModel, TheFirstArgumentNotStartingWithADashIsTheModel) {
    const struct {
        std::vector<std::string> arguments;
        std::string model;
    } cases[] = {
        {{}, ""},
        {{"--geometry", "-x"}, ""},
        {{"", "-", "first.stl", "second.stl"}, "first.stl"},
        {{"--sync", "/models/a b.stl"}, "/models/a b.stl"},
    };
    for (const auto& c : cases) {
        // As in main, argv[0] is the program's name, so the arguments of a case begin at index 1.
        // The pointers refer to the case's own strings, which outlive the call.
        std::vector<char*> argv{const_cast<char*>("dravenmoss")};
        for (const std::string& argument : c.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        // Dashed arguments make modelArgument write "Ignoring" lines; they are captured here to
        // keep them out of the test's output.
        ConsoleCapture quiet;
        EXPECT_EQ(modelArgument(static_cast<int>(argv.size()), argv.data()), c.model) << c.model;
    }
}

TEST(CommandLineModel, AnArgumentLikeAnOptionIsIgnoredSayingHowToNameSuchAFile) {
    // One dashed argument stands before the model and one after it. Both must be reported, so the
    // scan may not stop once it has found "/m/a.stl".
    std::vector<char*> argv{const_cast<char*>("dravenmoss"), const_cast<char*>("-x.stl"), const_cast<char*>("/m/a.stl"),
                            const_cast<char*>("--fullscreen")};
    ConsoleCapture console;
    EXPECT_EQ(modelArgument(static_cast<int>(argv.size()), argv.data()), "/m/a.stl");
    EXPECT_EQ(console.err,
              "Ignoring \"-x.stl\": the program takes no options; to open a file whose name starts with '-', name it "
              "./-x.stl\n"
              "Ignoring \"--fullscreen\": the program takes no options; to open a file whose name starts with '-', "
              "name it ./--fullscreen\n");
    EXPECT_EQ(console.out, "");
}

// Two rules meet here. A plain name is joined to the working folder and its "." and ".." parts are
// resolved, climbing no higher than the root: four steps up from /home/me still give /cube.stl. An
// address starting with "file:" in either case has its %XX pairs decoded, so %C3%A8 becomes the
// two UTF-8 bytes of è, and it needs no working folder.
TEST(CommandLineModel, PathsAndFileAddressesBecomeAbsolutePaths) {
    const struct {
        const char* argument;
        const char* workingFolder;
        const char* path;
    } cases[] = {
        {"models/cube.stl", "/home/me", "/home/me/models/cube.stl"},
        {"./models/../cube.stl", "/home/me/", "/home/me/cube.stl"},
        {"../../../../cube.stl", "/home/me", "/cube.stl"},
        {"/srv//models/./a/../cube.stl", "/home/me", "/srv/models/cube.stl"},
        {"file:///srv/Mes%20mod%C3%A8les/W%c3%bcrfel.stl", "/home/me", "/srv/Mes modèles/Würfel.stl"},
        {"FILE://localhost/srv/cube.stl", "", "/srv/cube.stl"},
        {"file:/srv/100%25.stl", "", "/srv/100%.stl"},
        {"file%3A.stl", "/home/me", "/home/me/file%3A.stl"},  // a name, not an address
    };
    for (const auto& c : cases) {
        const ArgumentPath named = pathOfArgument(c.argument, c.workingFolder);
        EXPECT_EQ(named.path, c.path) << c.argument;
        EXPECT_EQ(named.problem, "") << c.argument;
    }
}

// A result carries either a path or a problem, and the other one is empty. The bad escapes fail
// for different reasons: "%2." has a single hex digit, "%zz" has none, and "%00" would put a NUL
// into the path and cut it short as a C string. An empty working folder is a problem for a
// relative name only.
TEST(CommandLineModel, ArgumentsThatNameNoPathSaySo) {
    const struct {
        const char* argument;
        const char* workingFolder;
        const char* problem;
    } cases[] = {
        {"file://nas/share/cube.stl", "/home/me", "the address names another computer (nas)"},
        {"file:///srv/cube%2.stl", "/home/me", "not a valid file address"},
        {"file:///srv/cube%zz.stl", "/home/me", "not a valid file address"},
        {"file:///srv/cube%00.stl", "/home/me", "not a valid file address"},
        {"file://", "/home/me", "not a valid file address"},
        {"file:cube.stl", "/home/me", "not a valid file address"},
        {"cube.stl", "", "the working folder is unknown"},
    };
    for (const auto& c : cases) {
        const ArgumentPath named = pathOfArgument(c.argument, c.workingFolder);
        EXPECT_EQ(named.problem, c.problem) << c.argument;
        EXPECT_EQ(named.path, "") << c.argument;
    }
}

TEST(CommandLineModel, UnreadablePathsGiveTheirReason) {
    TempDir dir;
    writeFile(dir.path() / "cube.stl", "solid cube\nendsolid cube\n");
    // The file inside is what makes folder.stl a folder, although its name ends like a model's.
    writeFile(dir.path() / "folder.stl" / "inside.stl", "x");
    // Nothing writes to this pipe, so an ordinary open for reading would wait for a writer and
    // hang the test. The reason has to come from the file's type.
    ASSERT_EQ(mkfifo(dir.str("pipe.stl").c_str(), 0644), 0);
    EXPECT_EQ(unreadableReason(dir.str("cube.stl")), "");
    EXPECT_EQ(unreadableReason(dir.str("missing.stl")), "no such file");
    EXPECT_EQ(unreadableReason(dir.str("folder.stl")), "a folder, not a model file");
    EXPECT_EQ(unreadableReason(dir.str("pipe.stl")), "not a regular file");

    // Root opens any file: the unreadable one is tried by an ordinary user.
    writeFile(dir.path() / "locked.stl", "solid locked\n");
    // Other users need search permission on the folder. Without it the refusal would come from the
    // folder and say nothing about the file's own mode of 0.
    ASSERT_EQ(chmod(dir.str().c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.str("locked.stl").c_str(), 0), 0);
    int exitCode = -1;
    // The other user's process sends the reason back through `out`, and a short write turns its
    // result into 1. As exitCode starts at -1, a 0 afterwards cannot be a leftover.
    const std::string reason = runAsUnprivilegedUser(
        [&](int out) {
            const std::string text = unreadableReason(dir.str("locked.stl"));
            return write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1;
        },
        exitCode);
    EXPECT_EQ(exitCode, 0);
    EXPECT_NE(reason.find("Permission denied"), std::string::npos) << reason;
}

TEST(CommandLineModel, TheLineOfAFileIsFoundByItsWholeLocation) {
    const std::vector<FileEntry> files{
        {"cube.stl", "/srv/a/cube.stl"},
        {"cube.stl", "/srv/b/cube.stl"},
        {"gear.obj", "/srv/b/gear.obj"},
    };
    EXPECT_EQ(lineOfFile(files, "/srv/b/cube.stl"), 2);
    EXPECT_EQ(lineOfFile(files, "/srv/b/gear.obj"), 3);
    EXPECT_EQ(lineOfFile(files, "/srv/c/cube.stl"), 0);
    EXPECT_EQ(lineOfFile(files, "/srv/b"), 0);
    EXPECT_EQ(lineOfFile({}, "/srv/a/cube.stl"), 0);
}
