#include "scan/FileIterator.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <set>

#include "catalogue/DatabaseCalls.h"
#include "scan/ImportWatcher.h"
#include "tests/FileIteratorTestTree.h"

using scantest::TempTree;
using scantest::wide;
namespace fs = std::filesystem;

namespace {

struct WalkResult {
    std::vector<std::u16string> found;
    std::int32_t counter = 0;
    std::string out;
    std::string err;
};

WalkResult walkTop(const std::u16string& top, std::int32_t startCount = 0) {
    std::atomic<std::int32_t> counter{startCount};
    WalkResult result;
    ConsoleCapture capture;
    FileIterator().walk(top, counter, result.found);
    capture.stop();
    result.counter = counter;
    result.out = capture.out;
    result.err = capture.err;
    return result;
}

std::set<std::u16string> asSet(const std::vector<std::u16string>& paths) {
    return {paths.begin(), paths.end()};
}

}  // namespace

TEST(FileIterator, countsEveryFileAndReportsProgressOnMultiplesOf500) {
    struct Case {
        int files;
        std::int32_t startCount;
        const char* progress;
    };
    const Case cases[] = {
        {499, 0, ""},
        {1000, 0, "Processed 500 so far\nProcessed 1000 so far\n"},
        // The counter is not reset by the walk: the line follows its value.
        {100, 400, "Processed 500 so far\n"},
    };
    for (const Case& c : cases) {
        TempTree tree;
        for (int i = 0; i < c.files; ++i) tree.file((i % 2 ? "a/" : "b/c/") + std::to_string(i) + ".stl");
        const WalkResult result = walkTop(wide(tree.root()), c.startCount);
        EXPECT_EQ(result.found.size(), static_cast<std::size_t>(c.files)) << c.files;
        EXPECT_EQ(result.counter, c.startCount + c.files) << c.files;
        EXPECT_EQ(result.out, c.progress) << c.files;
        EXPECT_EQ(result.err, "") << c.files;
    }
}

#ifndef _WIN32  // Not on Windows: it expects the POSIX forms of paths ('/' alone a separator, no drive or long-path
                // prefix); the Windows forms are tested in FolderTaggingTest and FileIteratorPlatformTest.
TEST(FileIterator, recordsFilesOfEveryExtensionAsRootSeparatorRelativePath) {
    TempTree tree;
    tree.file("Printer/bracket.stl");
    tree.file("Printer/readme.txt");
    const std::u16string root = wide(tree.root());
    const std::set<std::u16string> expected = {root + u"/Printer/bracket.stl", root + u"/Printer/readme.txt"};
    // A top folder that already ends with the separator gets no second one.
    for (const std::u16string& top : {root, root + u"/"}) {
        const WalkResult result = walkTop(top);
        EXPECT_EQ(asSet(result.found), expected) << scantest::utf8(top);
        EXPECT_EQ(result.found.size(), 2u);
        EXPECT_EQ(result.counter, 2);
    }
}
#endif

TEST(FileIterator, walksDepthFirstSoEveryFolderIsOneRun) {
    TempTree tree;
    for (const char* file : {"a/1", "a/2", "a/b/3", "a/b/4", "a/b/c/5", "a/d/6", "e/7", "e/8", "9", "f/g/10"})
        tree.file(file);
    const std::u16string root = wide(tree.root());
    const WalkResult result = walkTop(root);
    ASSERT_EQ(result.found.size(), 10u);
    for (const char16_t* folder : {u"/a/", u"/a/b/", u"/a/b/c/", u"/a/d/", u"/e/", u"/f/", u"/f/g/"}) {
        const std::u16string prefix = root + folder;
        const auto inFolder = [&](const std::u16string& path) { return path.compare(0, prefix.size(), prefix) == 0; };
        const auto first = std::find_if(result.found.begin(), result.found.end(), inFolder);
        const auto afterRun = std::find_if_not(first, result.found.end(), inFolder);
        EXPECT_EQ(std::find_if(afterRun, result.found.end(), inFolder), result.found.end())
            << "files of " << scantest::utf8(prefix) << " are split";
    }
}

#ifndef _WIN32  // Not on Windows: it expects the POSIX forms of paths ('/' alone a separator, no drive or long-path
                // prefix); the Windows forms are tested in FolderTaggingTest and FileIteratorPlatformTest.
TEST(FileIterator, findsDeepFilesAndNonAsciiNames) {
    TempTree tree;
    std::string deep;
    for (int level = 0; level < 10; ++level) deep += "folder_level_" + std::to_string(level) + "_with_a_long_name/";
    tree.file(deep + "deep.stl");
    tree.file("Modèles/日本/cube.stl");
    const std::u16string root = wide(tree.root());
    const std::u16string deepPath = root + u"/" + platform::utf8ToUtf16(deep) + u"deep.stl";
    ASSERT_GT(deepPath.size(), 300u);
    const WalkResult result = walkTop(root);
    EXPECT_EQ(asSet(result.found), (std::set<std::u16string>{deepPath, root + u"/Modèles/日本/cube.stl"}));
    EXPECT_EQ(result.err, "");
}
#endif

#ifndef _WIN32  // Not on Windows: it needs a FIFO, which Windows has not.
TEST(FileIterator, neitherEntersLinkedFoldersNorRecordsBrokenLinks) {
    TempTree tree;
    tree.file("models/a.stl");
    tree.file("models/inner/b.stl");
    tree.link("models/toInner", "inner");
    tree.link("models/inner/loop", "..");
    tree.link("models/fileLink.stl", "a.stl");
    tree.link("models/broken.stl", "missing.stl");
    ASSERT_EQ(::mkfifo((tree / "models/pipe").c_str(), 0644), 0);
    const std::u16string root = wide(tree.root());
    const WalkResult result = walkTop(root);
    EXPECT_EQ(asSet(result.found), (std::set<std::u16string>{root + u"/models/a.stl", root + u"/models/inner/b.stl",
                                                             root + u"/models/fileLink.stl"}));
    EXPECT_EQ(result.found.size(), 3u);
    EXPECT_EQ(result.counter, 3);
    EXPECT_EQ(result.err, "");
}
#endif

#ifndef _WIN32  // Not on Windows: it needs symbolic links, which Windows grants only with a privilege.
TEST(FileIterator, keepsTheFilesItIsToldToAndCountsThemAll) {
    TempTree tree;
    std::string deep;
    for (int level = 0; level < 8; ++level) deep += "folder_level_" + std::to_string(level) + "_with_a_long_name/";
    for (const std::string& file : {std::string("m/a.stl"), std::string("m/readme.txt"), std::string("m/B.OBJ"),
                                    deep + "deep.txt", deep + "deep.stl", std::string("m/n/c.stl")})
        tree.file(file);
    tree.link("m/fileLink.stl", "readme.txt");
    tree.link("m/textLink.txt", "a.stl");
    const std::u16string root = wide(tree.root());
    const WalkResult all = walkTop(root);

    std::atomic<std::int32_t> counter{0};
    std::vector<std::u16string> kept;
    ConsoleCapture capture;
    EXPECT_TRUE(FileIterator().walk(root, counter, kept, nullptr, isModelFile));
    capture.stop();
    // What the whole walk finds, less what is not kept, in the same order.
    std::vector<std::u16string> expected;
    std::copy_if(all.found.begin(), all.found.end(), std::back_inserter(expected), isModelFile);
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(asSet(kept), (std::set<std::u16string>{root + u"/m/a.stl", root + u"/m/B.OBJ", root + u"/m/fileLink.stl",
                                                     root + u"/m/n/c.stl",
                                                     root + u"/" + platform::utf8ToUtf16(deep) + u"deep.stl"}));
    EXPECT_EQ(counter, 8);
    EXPECT_EQ(all.counter, 8);
    EXPECT_EQ(capture.out, all.out);
    EXPECT_EQ(capture.err, "");
}
#endif

// A folder on a slow share takes long to list: the watcher hears of the walk
// while one folder is listed, and a stop there ends the walk before any of
// its files is recorded.
TEST(FileIterator, watcherIsAskedWhileOneLongFolderIsListed) {
    class Watcher : public ImportWatcher {
    public:
        explicit Watcher(int stopAt) : stopAt_(stopAt) {}
        bool keepGoing(Phase phase, std::int32_t filesSeen, std::int32_t) override {
            EXPECT_EQ(phase, Phase::Walking);
            if (filesSeen == 0) ++beforeFirstFile;
            return ++calls != stopAt_;
        }
        int calls = 0;
        int beforeFirstFile = 0;

    private:
        int stopAt_;
    };
    TempTree tree;
    constexpr int kFiles = 3000;
    for (int i = 0; i < kFiles; ++i) tree.file("big/part" + std::to_string(i) + ".stl");
    const std::u16string root = wide(tree.root());
    struct Case {
        std::u16string top;
        int stopAt;  // 0: never
        bool walkedToTheEnd;
        std::size_t found;
    };
    // The long folder inside the top one, and as the top folder itself.
    for (const Case& c : {Case{root, 0, true, kFiles}, Case{root, 5, false, 0}, Case{root + u"/big", 5, false, 0}}) {
        SCOPED_TRACE(scantest::utf8(c.top) + " " + std::to_string(c.stopAt));
        Watcher watcher(c.stopAt);
        std::atomic<std::int32_t> counter{0};
        std::vector<std::u16string> found;
        ConsoleCapture quiet;
        EXPECT_EQ(FileIterator().walk(c.top, counter, found, &watcher), c.walkedToTheEnd);
        quiet.stop();
        EXPECT_EQ(found.size(), c.found);
        EXPECT_EQ(counter, static_cast<std::int32_t>(c.found));
        // Once per stride of the listing, besides the calls between entries.
        if (c.stopAt == 0) EXPECT_GE(watcher.beforeFirstFile, kFiles / static_cast<int>(platform::kListingStride));
        if (c.stopAt != 0) EXPECT_EQ(watcher.calls, c.stopAt);
    }
}

// A name that is not UTF-8 has no text form that leads back to it, so it would
// be catalogued under a path that does not exist: each is reported and skipped,
// a folder with everything below it.
#ifndef _WIN32  // Not on Windows: POSIX names are bytes that need not be UTF-8; Windows names are UTF-16
                // (FileIteratorPlatformTest covers them).
TEST(FileIterator, skipsAndReportsNamesThatAreNotUtf8) {
    TempTree tree;
    const fs::path& root = tree.root();
    tree.file("good.stl");
    tree.file("Modèle \xef\xbf\xbd.stl");  // a real U+FFFD is text like any other
    for (const char* bad : {"bad_\xff.stl", "bad_\xfe.stl", "dir_\xe9t\xe9/inner.stl", "dir_\xe9t\xe9/deeper/x.stl",
                            "sub/cut_\xe6\x97.obj"})
        writeFile(root / bad, "");
    const std::string top = root.native();

    const WalkResult result = walkTop(wide(root));
    EXPECT_EQ(asSet(result.found),
              (std::set<std::u16string>{wide(root / "good.stl"), wide(tree / "Modèle \xef\xbf\xbd.stl")}));
    for (const std::u16string& path : result.found) EXPECT_TRUE(platform::pathExists(scantest::utf8(path)));
    EXPECT_EQ(result.counter, 2);
    const std::string skipped = "skipped: name is not valid UTF-8: " + top;
    EXPECT_EQ(scantest::lineSet(result.err),
              (std::multiset<std::string>{skipped + "/bad_\\xff.stl", skipped + "/bad_\\xfe.stl",
                                          skipped + "/dir_\\xe9t\\xe9", skipped + "/sub/cut_\\xe6\\x97.obj"}));
    EXPECT_EQ(result.out, "");
}
#endif

TEST(FileIterator, topThatIsMissingEmptyOrAFileYieldsNothingSilently) {
    TempTree tree;
    tree.file("plain.stl");
    tree.folder("empty");
    for (const char* top : {"missing", "plain.stl", "empty", "missing/below"}) {
        const WalkResult result = walkTop(wide(tree / top));
        EXPECT_TRUE(result.found.empty()) << top;
        EXPECT_EQ(result.counter, 0) << top;
        EXPECT_EQ(result.out + result.err, "") << top;
    }
}

#ifndef _WIN32  // Not on Windows: the folders beyond the system's limit are made with openat, and Windows' limit is its
                // long-path form's.
namespace {

// Makes a chain of folders below `parent` whose path has exactly `length` bytes;
// returns an open descriptor of the deepest folder. Works by descriptors, as
// the whole path may not be usable.
int deepFolderOfLength(const fs::path& parent, std::size_t length) {
    int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    std::size_t current = parent.native().size();
    while (current < length) {
        const std::size_t remaining = length - current;  // a separator and a name
        const std::string name(remaining > 256 ? 200 : remaining - 1, 'd');
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        current += name.size() + 1;
    }
    return fd;
}

void touchAt(int folder, const std::string& name) {
    ::close(::openat(folder, name.c_str(), O_CREAT | O_WRONLY, 0644));
}

}  // namespace

TEST(FileIterator, reportsPathsBeyondTheSystemLimitAndGoesOn) {
    TempTree tree;
    tree.file("before.txt");
    const fs::path top = tree.folder("long");
    const std::size_t deepLength = PATH_MAX - 200;
    const int deep = deepFolderOfLength(top, deepLength);
    ASSERT_GE(deep, 0);
    touchAt(deep, "near.stl");
    touchAt(deep, std::string(250, 'f'));                  // its path is too long
    ::mkdirat(deep, std::string(250, 'g').c_str(), 0755);  // and so is this folder's
    ::close(deep);

    const WalkResult result = walkTop(wide(tree.root()));
    ASSERT_EQ(result.found.size(), 2u);
    const auto shortest = std::min_element(result.found.begin(), result.found.end(),
                                           [](const auto& a, const auto& b) { return a.size() < b.size(); });
    EXPECT_EQ(*shortest, wide(tree.root()) + u"/before.txt");
    const std::u16string& near = shortest == result.found.begin() ? result.found[1] : result.found[0];
    EXPECT_EQ(near.size(), deepLength + std::string("/near.stl").size());

    std::istringstream lines(result.err);
    std::string line;
    int errors = 0;
    while (std::getline(lines, line)) {
        ++errors;
        EXPECT_EQ(line.rfind("Error accessing entry: ", 0), 0u) << line;
        EXPECT_NE(line.find("File name too long"), std::string::npos) << line;
    }
    EXPECT_EQ(errors, 2);
    EXPECT_EQ(result.counter, 2);
    // The usual removal cannot reach below the limit either.
    EXPECT_EQ(std::system(("rm -rf '" + tree.root().native() + "'").c_str()), 0);
}
#endif

#ifndef _WIN32  // Not on Windows: the helpers of the unreadable-folder cases run a child as another user.
namespace {

void makeReadableByEveryone(const fs::path& root) {
    using fs::perms;
    fs::permissions(root,
                    perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const perms extra =
            entry.is_directory() ? perms::owner_exec | perms::group_exec | perms::others_exec : perms::none;
        fs::permissions(entry.path(),
                        perms::owner_read | perms::owner_write | perms::group_read | perms::others_read | extra);
    }
}

// Walks in a child process that runs as an unprivileged user when started as
// root (who could open any folder). The child sends "F<path>" and "E<error line>" lines.
WalkResult walkAsUnprivilegedUser(const std::u16string& top) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        const WalkResult result = walkTop(top);
        std::string message;
        for (const auto& path : result.found) message += "F" + scantest::utf8(path) + "\n";
        std::istringstream lines(result.err);
        for (std::string line; std::getline(lines, line);) message += "E" + line + "\n";
        const bool sent = ::write(channel[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
        ::_exit(sent ? 0 : 4);
    }
    ::close(channel[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;) message.append(buffer, n);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    WalkResult result;
    std::istringstream lines(message);
    for (std::string line; std::getline(lines, line);) {
        if (line[0] == 'F') result.found.push_back(platform::utf8ToUtf16(line.substr(1)));
        if (line[0] == 'E') result.err += line.substr(1) + "\n";
    }
    return result;
}

}  // namespace
#endif

#ifndef _WIN32  // Not on Windows: it relies on POSIX file modes or another user.
TEST(FileIterator, reportsAnUnreadableFolderAndWalksEverythingElse) {
    TempTree tree;
    std::set<std::u16string> expected;
    const std::u16string root = wide(tree.root());
    for (const char* file : {"a/1.stl", "b/2.stl", "c/3.stl", "d/4.stl", "e/5.stl", "top.stl", "c/deeper/6.obj"})
        expected.insert(wide(tree.file(file)));
    tree.file("closed/hidden.stl");
    makeReadableByEveryone(tree.root());
    const fs::path closed = tree / "closed";
    fs::permissions(closed, fs::perms::none);

    const WalkResult result = walkAsUnprivilegedUser(root);
    fs::permissions(closed, fs::perms::owner_all);

    EXPECT_EQ(asSet(result.found), expected);
    const std::string description = fs::filesystem_error("directory iterator cannot open directory", closed,
                                                         std::make_error_code(std::errc::permission_denied))
                                        .what();
    EXPECT_EQ(result.err, description + "\n");
}
#endif

// A folder that can be read but not searched lists its names, but nothing in it
// can be opened: its files are reported one by one and none is recorded.
#ifndef _WIN32  // Not on Windows: it relies on POSIX file modes or another user.
TEST(FileIterator, reportsEachEntryOfAFolderThatCannotBeSearched) {
    TempTree tree;
    const std::u16string root = wide(tree.root());
    const std::set<std::u16string> expected = {wide(tree.file("top.stl")), wide(tree.file("open/a.stl"))};
    for (const char* file : {"blind/x.stl", "blind/notes.txt", "blind/sub/y.stl"}) tree.file(file);
    makeReadableByEveryone(tree.root());
    const fs::path blind = tree / "blind";
    using fs::perms;
    fs::permissions(blind, perms::owner_read | perms::group_read | perms::others_read);

    const WalkResult result = walkAsUnprivilegedUser(root);
    fs::permissions(blind, perms::owner_all);

    EXPECT_EQ(asSet(result.found), expected);
    std::multiset<std::string> errors;
    for (const char* name : {"x.stl", "notes.txt", "sub"})
        errors.insert(
            "Error accessing entry: " +
            std::string(fs::filesystem_error("status", blind / name, std::make_error_code(std::errc::permission_denied))
                            .what()));
    EXPECT_EQ(scantest::lineSet(result.err), errors);
}
#endif
