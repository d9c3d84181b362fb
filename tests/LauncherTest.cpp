/*
 * Checks the preparation of the user's folder against real files in a temporary one, and the
 * rewriting of command-line arguments on plain strings.
 */
#include "app/Launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/Platform.h"

namespace {

// Kept as a string so that paths can be built with +; '/' and '\\' both fit in one char.
const std::string sep(1, static_cast<char>(platform::nativePathForm().separator));

TEST(Launcher, UserFolderGetsTheShippedConfigOnceAndKeepsTheUsersEdits) {
    TempDir temp;
    writeFile(temp.path() / "shipped.ini", "[Settings]\nshipped=1\n");
    // Neither data nor the folder below it exists yet, so the call has to make both.
    const std::string folder = temp.str() + sep + "data" + sep + "Dravenmoss";
    std::string error;
    ASSERT_TRUE(prepareUserFolder(folder, temp.str() + sep + "shipped.ini", error)) << error;
    EXPECT_EQ(readFile(folder + sep + "config.ini"), "[Settings]\nshipped=1\n");

    // Both files now differ from the first copy, so the content read below tells which one the
    // second call left in place.
    writeFile(folder + sep + "config.ini", "[Settings]\nedited=1\n");
    writeFile(temp.path() / "shipped.ini", "[Settings]\nupgraded=1\n");
    ASSERT_TRUE(prepareUserFolder(folder, temp.str() + sep + "shipped.ini", error)) << error;
    EXPECT_EQ(readFile(folder + sep + "config.ini"), "[Settings]\nedited=1\n");
    // Nothing but the one file: no copy under a passing name is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
}

TEST(Launcher, MissingShippedConfigFailsAndLeavesNoConfig) {
    TempDir temp;
    const std::string folder = temp.str() + sep + "Dravenmoss";
    std::string error;
    EXPECT_FALSE(prepareUserFolder(folder, temp.str() + sep + "absent.ini", error));
    EXPECT_NE(error.find("absent.ini"), std::string::npos) << error;
    // is_empty throws for a path that does not exist, so this also requires that the folder was
    // made.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// Only plain relative names get the starting folder in front; absolute paths, options, file:
// addresses in either case and the empty argument pass unchanged.
TEST(Launcher, RelativeArgumentsAreMadeAbsoluteAgainstTheStartingFolder) {
    // C:\x is absolute only by Windows rules, so it serves as a probe for which sample paths to
    // use.
    const std::string from = platform::isAbsolutePath("C:\\x") ? "C:\\Users\\me\\Models" : "/home/me/Models";
    const std::string absolute = platform::isAbsolutePath("C:\\x") ? "D:\\Other\\b.obj" : "/srv/b.obj";
    const std::vector<std::string> given{
        "a.stl", "sub" + sep + "c.3mf", absolute, "--version", "File:///srv/d.ply", "file:e.stl", ""};
    const std::vector<std::string> expected{from + sep + "a.stl",
                                            from + sep + "sub" + sep + "c.3mf",
                                            absolute,
                                            "--version",
                                            "File:///srv/d.ply",
                                            "file:e.stl",
                                            ""};
    EXPECT_EQ(absoluteArguments(given, from), expected);
}

}  // namespace
