#include "core/PathParts.h"

#include <gtest/gtest.h>

namespace {

const platform::PathForm kPosix{u"", u'/'};
const platform::PathForm kWindows{u"\\\\?\\", u'\\'};

struct Case {
    const platform::PathForm* form;
    const char* path;
    const char* folder;
    const char* name;
};

// Every caller's path passes through here: the file's folder for Open, Check
// Library's listings and a model's textures; the catalogue's name for the name box.
TEST(PathParts, FolderAndNameFollowThePathForm) {
    const Case cases[] = {
        {&kPosix, "/home/me/prints/boat.stl", "/home/me/prints", "boat.stl"},
        {&kPosix, "cube.stl", "", "cube.stl"},
        {&kPosix, "/cube.stl", "/", "cube.stl"},
        {&kPosix, "/models/", "/models", ""},
        {&kPosix, "/", "/", ""},
        {&kPosix, "", "", ""},
        // A '\' and a drive are part of a name on POSIX.
        {&kPosix, "/home/me/back\\slash.stl", "/home/me", "back\\slash.stl"},
        {&kPosix, "/m\\x/cube.stl", "/m\\x", "cube.stl"},
        {&kPosix, "D:/Prints\\sub/boat.obj", "D:/Prints\\sub", "boat.obj"},
        {&kPosix, "C:\\cube.stl", "", "C:\\cube.stl"},
        {&kPosix, "/home/ann/2024:models.db", "/home/ann", "2024:models.db"},

        {&kWindows, "C:\\Users\\ann\\models.db", "C:\\Users\\ann", "models.db"},
        {&kWindows, "C:/Prints/", "C:/Prints", ""},
        {&kWindows, "cube.stl", "", "cube.stl"},
        {&kWindows, "\\cube.stl", "\\", "cube.stl"},
        // A drive's root stays a folder to open and list; "C:" alone is the
        // drive's current folder.
        {&kWindows, "C:\\cube.stl", "C:\\", "cube.stl"},
        {&kWindows, "C:\\", "C:\\", ""},
        {&kWindows, "C:models.db", "C:", "models.db"},
        {&kWindows, "/home/ann/2024:models.db", "/home/ann", "2024:models.db"},
        {&kWindows, "\\\\server\\share\\cube.stl", "\\\\server\\share\\", "cube.stl"},
        {&kWindows, "\\\\server\\share\\models\\cube.stl", "\\\\server\\share\\models", "cube.stl"},
        {&kWindows, "\\\\?\\C:\\lib/cat.db", "\\\\?\\C:\\lib", "cat.db"},
        {&kWindows, "\\\\?\\C:\\cube.stl", "\\\\?\\C:\\", "cube.stl"},
        {&kWindows, "\\\\?\\UNC\\server\\share\\cube.stl", "\\\\?\\UNC\\server\\share\\", "cube.stl"},
        {&kWindows, "\\\\?\\UNC\\server\\share\\m\\cube.stl", "\\\\?\\UNC\\server\\share\\m", "cube.stl"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(folderOfPath(c.path, *c.form), c.folder) << c.path;
        EXPECT_EQ(nameOfPath(c.path, *c.form), c.name) << c.path;
        // Check Library climbs folders until one is its own folder: every climb ends.
        std::string_view folder = c.path;
        std::size_t climbs = 0;
        while (folderOfPath(folder, *c.form) != folder && climbs++ <= std::string_view(c.path).size())
            folder = folderOfPath(folder, *c.form);
        EXPECT_LE(climbs, std::string_view(c.path).size()) << c.path;
    }
}

}  // namespace
