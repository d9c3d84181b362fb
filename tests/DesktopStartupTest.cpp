// The real executable: its start without and with config.ini, and its end.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ProcessSupport.h"
#include "TestSupport.h"

TEST(Startup, WithoutConfigFileExitsWithStatusOne) {
    TempDir dir;
    ChildProcess program({DRAVENMOSS_EXE}, dir.str(), dir.str("out.txt"), dir.str("err.txt"));
    EXPECT_EQ(program.wait(), 1);
    EXPECT_EQ(readFile(dir.path() / "err.txt"), "Error opening file: config.ini\nFailed to load INI file\n");
    EXPECT_EQ(readFile(dir.path() / "out.txt"), "");
}

// A config.ini that is no regular file counts as missing; a FIFO must not block the start.
TEST(Startup, ConfigFileThatIsNoRegularFileExitsWithStatusOne) {
    for (const char* kind : {"folder", "fifo"}) {
        SCOPED_TRACE(kind);
        TempDir dir;
        const std::string config = dir.str("config.ini");
        if (std::string(kind) == "folder") {
            writeFile(dir.path() / "config.ini" / "width", "1024");
        } else {
            ASSERT_EQ(mkfifo(config.c_str(), 0644), 0);
        }
        ChildProcess program({DRAVENMOSS_EXE}, dir.str(), dir.str("out.txt"), dir.str("err.txt"));
        EXPECT_EQ(program.wait(std::chrono::seconds(5)), 1);
        EXPECT_EQ(readFile(dir.path() / "err.txt"), "Error opening file: config.ini\nFailed to load INI file\n");
    }
}

// "--version" answers before config.ini is looked for; with any other first
// argument (a model, an option) the start still needs its config.ini.
TEST(Startup, OnlyVersionAsFirstArgumentPrintsTheVersion) {
    const std::string missingConfig = "Error opening file: config.ini\nFailed to load INI file\n";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out, err;
    } cases[] = {
        {{"--version"}, 0, std::string("Dravenmoss ") + DRAVENMOSS_VERSION + "\n", ""},
        {{"--version", "extra"}, 0, std::string("Dravenmoss ") + DRAVENMOSS_VERSION + "\n", ""},
        {{"--help"}, 1, "", missingConfig},
        {{"model.stl", "--version"}, 1, "", missingConfig},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        TempDir dir;
        std::vector<std::string> argv{DRAVENMOSS_EXE};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess program(argv, dir.str(), dir.str("out.txt"), dir.str("err.txt"));
        EXPECT_EQ(program.wait(std::chrono::seconds(5)), c.status);
        EXPECT_EQ(readFile(dir.path() / "out.txt"), c.out);
        EXPECT_EQ(readFile(dir.path() / "err.txt"), c.err);
    }
}

TEST(DesktopStartup, ShowsTheConfiguredWindowAndEndsWithStatusZero) {
    TempDir dir;
    writeFile(dir.path() / "config.ini", "[Window]\nwidth = 1024\nheight=768\n");
    ChildProcess program({DRAVENMOSS_EXE}, dir.str(), dir.str("out.txt"), dir.str("err.txt"));
    const std::string window = waitForWindow("Dravenmoss");
    ASSERT_FALSE(window.empty()) << readFile(dir.path() / "err.txt");
    const std::string geometry = commandOutput("xdotool getwindowgeometry " + window);
    EXPECT_NE(geometry.find("Geometry: 1024x768"), std::string::npos) << geometry;
    // Escape closes the main window, which ends the event loop. The render pane keeps
    // every key it gets, so the keyboard goes to "Tag Filter:" first.
    commandOutput("xdotool windowfocus --sync " + window + " mousemove --window " + window +
                  " 100 460 click 1 sleep 0.3 key Escape");
    EXPECT_EQ(program.wait(), 0) << readFile(dir.path() / "err.txt");
}
