// The real executable: its start without and with config.ini, and its end.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace {

// Id of the visible window titled exactly `title`, waiting up to ten seconds.
std::string waitForWindow(const std::string& title) {
    for (int i = 0; i < 100; ++i) {
        std::string id = commandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null | head -1");
        if (!id.empty()) {
            id.pop_back();
            return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

}  // namespace

TEST(Startup, WithoutConfigFileExitsWithStatusOne) {
    TempDir dir;
    ChildProcess program({DRAVENMOSS_EXE}, dir.str(), dir.str("out.txt"), dir.str("err.txt"));
    EXPECT_EQ(program.wait(), 1);
    EXPECT_EQ(readFile(dir.path() / "err.txt"), "Error opening file: config.ini\nFailed to load INI file\n");
    EXPECT_EQ(readFile(dir.path() / "out.txt"), "");
}

TEST(GuiStartup, ShowsTheConfiguredWindowAndEndsWithStatusZero) {
    TempDir dir;
    writeFile(dir.path() / "config.ini", "[Window]\nwidth = 1024\nheight=768\n");
    ChildProcess program({DRAVENMOSS_EXE}, dir.str(), dir.str("out.txt"), dir.str("err.txt"));
    const std::string window = waitForWindow("Dravenmoss");
    ASSERT_FALSE(window.empty()) << readFile(dir.path() / "err.txt");
    const std::string geometry = commandOutput("xdotool getwindowgeometry " + window);
    EXPECT_NE(geometry.find("Geometry: 1024x768"), std::string::npos) << geometry;
    // Escape in the main window closes it, which ends the event loop.
    commandOutput("xdotool windowfocus --sync " + window + " key Escape");
    EXPECT_EQ(program.wait(), 0) << readFile(dir.path() / "err.txt");
}
