// The two platform queries the walk leans on to avoid a status query per entry.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <climits>

#include "platform/Platform.h"
#include "tests/FileIteratorTestTree.h"

using platform::DirEntry;
using scantest::TempTree;
using scantest::wide;

TEST(FileIteratorPlatform, entryTypeOfDoesNotFollowLinks) {
    TempTree tree;
    tree.file("file.stl");
    tree.folder("folder");
    tree.link("folderLink", "folder");
    tree.link("brokenLink", "nothing");
    ASSERT_EQ(::mkfifo((tree / "pipe").c_str(), 0644), 0);
    const struct {
        const char* name;
        DirEntry::Type type;
    } cases[] = {
        {"file.stl", DirEntry::Type::RegularFile}, {"folder", DirEntry::Type::Directory},
        {"folderLink", DirEntry::Type::Link},      {"brokenLink", DirEntry::Type::Link},
        {"pipe", DirEntry::Type::Other},           {"missing", DirEntry::Type::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::entryTypeOf(wide(tree / c.name)), c.type) << c.name;
}

namespace {
std::u16string repeated(const std::u16string& text, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
}  // namespace

TEST(FileIteratorPlatform, pathTooLongCountsUtf8BytesAgainstPathMax) {
    const struct {
        std::u16string path;
        bool tooLong;
    } cases[] = {
        {repeated(u"a", PATH_MAX - 1), false},
        {repeated(u"a", PATH_MAX), true},
        {repeated(u"\u00e9", PATH_MAX / 2 - 1) + u"a", false},  // two bytes each
        {repeated(u"\u00e9", PATH_MAX / 2), true},
        {repeated(u"\u65e5", PATH_MAX / 3), false},  // three bytes each
        {repeated(u"\u65e5", PATH_MAX / 3 + 1), true},
        {repeated(u"\U0001F600", PATH_MAX / 4), true},  // a pair of units, four bytes
    };
    for (const auto& c : cases) EXPECT_EQ(platform::pathTooLong(c.path), c.tooLong) << c.path.size();
}
