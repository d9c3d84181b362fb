// The two platform queries the walk leans on to avoid a status query per entry.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <iterator>

#include "platform/Platform.h"
#include "tests/FileIteratorTestTree.h"

using platform::DirEntry;
using scantest::TempTree;
using scantest::wide;

#ifndef _WIN32  // Not on Windows: it needs a FIFO, which Windows has not.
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
#endif

namespace {
std::u16string repeated(const std::u16string& text, int times) {
    std::u16string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
}  // namespace

#ifndef _WIN32  // Not on Windows: PATH_MAX and UTF-8 bytes are the POSIX limit; Windows counts UTF-16 units of the long
                // form.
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
#endif

// The listing marks names that are not UTF-8 and shows their bad bytes escaped;
// what is text, a real U+FFFD included, stays as it is.
#ifndef _WIN32  // Not on Windows: POSIX names are bytes; walkRootIsTheLongForm… and the UTF-16 cases cover Windows.
TEST(FileIteratorPlatform, listingMarksNamesThatAreNotUtf8AndEscapesTheirBytes) {
    TempTree tree;
    const struct {
        std::string bytes;
        std::u16string shown;
        bool isText;
    } cases[] = {
        {"plain.stl", u"plain.stl", true},
        {"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", u"café 日 \U0001F600", true},
        {"\xef\xbf\xbd.stl", u"\uFFFD.stl", true},
        {"bad_\xff.stl", u"bad_\\xff.stl", false},
        {"latin1_\xe9t\xe9", u"latin1_\\xe9t\\xe9", false},
        {"cut_\xe6\x97", u"cut_\\xe6\\x97", false},  // a three-byte sequence cut short
        {"stray_\x80z", u"stray_\\x80z", false},
        {"overlong_\xc0\xaf", u"overlong_\\xc0\\xaf", false},
        {"surrogate_\xed\xa0\x80", u"surrogate_\\xed\\xa0\\x80", false},
        {"beyond_\xf4\x90\x80\x80", u"beyond_\\xf4\\x90\\x80\\x80", false},
    };
    for (const auto& c : cases) writeFile(tree.root() / c.bytes, "");
    std::vector<DirEntry> entries;
    std::string errorText;
    ASSERT_TRUE(platform::listDirectory(wide(tree.root()), entries, errorText)) << errorText;
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const auto entry = std::find_if(entries.begin(), entries.end(),
                                        [&](const DirEntry& listed) { return listed.name == c.shown; });
        ASSERT_NE(entry, entries.end());
        EXPECT_EQ(entry->nameIsText, c.isText);
        EXPECT_EQ(entry->type, DirEntry::Type::RegularFile);
    }
}
#endif

#ifdef _WIN32
// The long-path prefix turns off the system's reading of '/' and of a share's
// "\\server": the walk's root is written out in full before it is prefixed.
TEST(FileIteratorPlatform, walkRootIsTheLongFormWithBackslashesAndSharesUnderUnc) {
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"C:\\Models", u"\\\\?\\C:\\Models"},
        {u"C:/Models/Cars", u"\\\\?\\C:\\Models\\Cars"},
        {u"\\\\nas\\prints\\Cars", u"\\\\?\\UNC\\nas\\prints\\Cars"},
        {u"//nas/prints", u"\\\\?\\UNC\\nas\\prints"},
        {u"\\\\?\\D:\\kept/as/is", u"\\\\?\\D:\\kept/as/is"},
    };
    for (const auto& [top, root] : cases) EXPECT_EQ(platform::walkRootOf(top), root);
}
#endif
