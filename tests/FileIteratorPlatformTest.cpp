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

TEST(FileIteratorPlatform, pathTooLongCountsUtf8BytesAgainstPathMax) {
    const std::u16string twoBytes = u"\u00e9";
    const std::u16string pair = u"\U0001F600";  // two units, four bytes
    const struct {
        std::u16string path;
        bool tooLong;
    } cases[] = {
        {std::u16string(PATH_MAX - 1, u'a'), false},
        {std::u16string(PATH_MAX, u'a'), true},
        {std::u16string(PATH_MAX / 2 - 1, twoBytes[0]) + u"a", false},
        {std::u16string(PATH_MAX / 2, twoBytes[0]), true},
        {[&] { std::u16string p; for (int i = 0; i < PATH_MAX / 4; ++i) p += pair; return p; }(), true},
        {std::u16string(PATH_MAX / 3, u'\u65e5'), false},
        {std::u16string(PATH_MAX / 3 + 1, u'\u65e5'), true},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::pathTooLong(c.path), c.tooLong) << c.path.size();
}
