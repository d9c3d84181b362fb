/*
 * Checks name patterns that keep files and folders out of a library scan, from the text of the
 * setting to the walk itself. The pure parts, matching one name and splitting a list, are tested
 * on literals. The walk is tested on temporary trees on disk, with the patterns placed in
 * process-wide state that FileIterator reads without being handed them. That state has to be set
 * before a walk starts and cleared afterwards, or it would leak into later walks.
 */
#include "scan/IgnorePatterns.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>

#include "app/MainWindow.h"
#include "scan/FileIterator.h"
#include "tests/FileIteratorTestTree.h"

using scantest::TempTree;
using scantest::wide;

namespace {

// Sets the process-wide patterns for one test and clears them after it.
struct ScopedIgnorePatterns {
    explicit ScopedIgnorePatterns(const std::string& list) { setIgnorePatterns(ignorePatternsFrom(list)); }
    // Clears to an empty list instead of restoring the previous one, so of two overlapping objects
    // the first to end drops the other's patterns too.
    ~ScopedIgnorePatterns() { setIgnorePatterns({}); }
};

// Walks the whole tree and returns paths relative to its root, as a set, so the order in which the
// disk lists entries doesn't matter. The count and the console's error text come back through the
// reference parameters, overwritten on each call.
std::set<std::u16string> walkedBelow(const TempTree& tree, std::int32_t& counted, std::string& errors) {
    std::atomic<std::int32_t> counter{0};
    std::vector<std::u16string> found;
    ConsoleCapture capture;
    FileIterator().walk(wide(tree.root()), counter, found);
    capture.stop();
    counted = counter;
    errors = capture.err;
    std::set<std::u16string> relative;
    // One more than the root's length, to drop the separator too: with root "/tmp/t" the cut is 7,
    // and "/tmp/t/a/part.stl" becomes "a/part.stl".
    const std::size_t cut = wide(tree.root()).size() + 1;
    for (const auto& path : found) relative.insert(path.substr(cut));
    return relative;
}

}  // namespace

TEST(IgnorePatterns, globsMatchTheWholeName) {
    const struct {
        const char16_t* pattern;
        const char16_t* name;
        bool matches;
    } cases[] = {
        {u".*", u".git", true},
        {u".*", u"a.git", false},
        {u"*.tmp", u"part.tmp", true},
        {u"*.tmp", u"part.tmp.stl", false},
        {u"*", u"", true},
        {u"?", u"", false},
        {u"a?c", u"abc", true},
        {u"a?c", u"ac", false},
        {u"*a*b", u"xaxxab", true},
        {u"*a*b", u"xaxxabx", false},
        {u"[abc]x", u"bx", true},
        {u"[!abc]x", u"bx", false},
        {u"[a-c]1", u"c1", true},
        {u"[a-c]1", u"d1", false},
        {u"[]]", u"]", true},
        {u"[ab", u"[ab", true},
        {u"node_modules", u"Node_modules", false},
        {u"#recycle", u"#recycle", true},
        {u"$RECYCLE.BIN", u"$RECYCLE.BIN", true},
        {u"System?Volume?Information", u"System Volume Information", true},
        {u"сад*", u"садовый.stl", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(globMatches(c.pattern, c.name), c.matches)
            << scantest::utf8(c.pattern) << " against " << scantest::utf8(c.name);
    }
    // Many stars on a long name that almost matches stay cheap.
    EXPECT_FALSE(globMatches(u"*a*a*a*a*a*a*a*a*b", std::u16string(5000, u'a')));
}

TEST(IgnorePatterns, listIsSplitAtBlanksEachPatternOnce) {
    // A repeated pattern keeps its first place: the second ".*" vanishes and "@eaDir" comes third.
    EXPECT_EQ(ignorePatternsFrom("  .*\t*.tmp  .* @eaDir "), (std::vector<std::u16string>{u".*", u"*.tmp", u"@eaDir"}));
    EXPECT_TRUE(ignorePatternsFrom("").empty());
}

TEST(IgnorePatterns, walkPassesOverMatchedFoldersAndFilesOnlyWithTheKey) {
    TempTree tree;
    for (const char* file : {"a/part.stl", "a/.git/objects/x.stl", "a/node_modules/m/y.stl", "a/cut.tmp",
                             "@eaDir/thumb.stl", "b/.hidden.stl"})
        tree.file(file);
    const std::set<std::u16string> everything = {u"a/part.stl", u"a/.git/objects/x.stl", u"a/node_modules/m/y.stl",
                                                 u"a/cut.tmp",  u"@eaDir/thumb.stl",     u"b/.hidden.stl"};
    std::int32_t counted = 0;
    std::string errors;
    EXPECT_EQ(walkedBelow(tree, counted, errors), everything);
    EXPECT_EQ(counted, 6);
    {
        // ".*" takes both the .git folder with its contents and the file .hidden.stl, so folder b
        // is left with nothing to find.
        ScopedIgnorePatterns patterns(".* node_modules *.tmp @eaDir");
        EXPECT_EQ(walkedBelow(tree, counted, errors), (std::set<std::u16string>{u"a/part.stl"}));
        EXPECT_EQ(counted, 1);
    }
    // A pattern matches names, not paths: "a" leaves the folder a out, not "part.stl".
    ScopedIgnorePatterns patterns("a/part.stl a");
    // The four files below a go, while @eaDir and .hidden.stl are back because the inner block's
    // patterns ended with it.
    EXPECT_EQ(walkedBelow(tree, counted, errors), (std::set<std::u16string>{u"@eaDir/thumb.stl", u"b/.hidden.stl"}));
}

TEST(IgnorePatterns, anIgnoredFolderThatCannotBeReadIsNotReported) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    TempTree tree;
    tree.file("keep/one.stl");
    const auto closed = tree.folder("#recycle");
    tree.file("#recycle/old.stl");
    chmod(closed.c_str(), 0);
    std::int32_t counted = 0;
    std::string errors;
    {
        ScopedIgnorePatterns patterns("#recycle");
        EXPECT_EQ(walkedBelow(tree, counted, errors), (std::set<std::u16string>{u"keep/one.stl"}));
        EXPECT_EQ(errors, "");
    }
    // The same walk without the pattern does report the folder, which proves that the silence
    // above came from the pattern.
    walkedBelow(tree, counted, errors);
    EXPECT_NE(errors, "");
    // Mode 0 bars listing the folder and removing its contents, so access is given back before the
    // tree goes out of scope.
    chmod(closed.c_str(), 0700);
}

TEST(IgnorePatterns, configKeyIsReadAndItsAbsenceIgnoresNothing) {
    TempTree tree;
    const auto ini = tree / "config.ini";
    writeFile(ini, "[Library]\nextensions = stl\n");
    EXPECT_TRUE(readIgnorePatterns(ini.string()).empty());
    writeFile(ini, "[Library]\nignore = .* #recycle\n");
    // The "#" inside the value is part of a pattern and doesn't start a comment.
    EXPECT_EQ(readIgnorePatterns(ini.string()), (std::vector<std::u16string>{u".*", u"#recycle"}));
}
