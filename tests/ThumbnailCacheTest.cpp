// The desktop's thumbnail cache: file URIs, names, text chunks, freshness, fail
// entries and a cache that cannot be written. The pictures come from a stand-in
// renderer here; ThumbnailRenderTest draws real ones.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "core/Md5.h"
#include "platform/Platform.h"
#include "tests/ProcessSupport.h"
#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
#include "thumbnail/PngFile.h"
#include "thumbnail/Thumbnails.h"

namespace fs = std::filesystem;
using thumbnail::Outcome;
using thumbnail::Size;

namespace {

// Paints every picture in one colour and counts how often it was asked.
class PaintingRenderer : public thumbnail::Renderer {
public:
    // The order matters: the call is counted first, then the file may change, and then comes the
    // failure or the picture. A render that fails therefore still counts as asked.
    std::optional<thumbnail::Image> render(const std::string&, int pixels, std::string& error) override {
        ++calls;
        // Runs while makeThumbnail waits for the picture, so a test can change the model after it
        // was first looked at. The hook stays set for later calls until it is replaced.
        if (during) during();
        if (!failure.empty()) {
            error = failure;
            return std::nullopt;
        }
        thumbnail::Image image;
        image.width = image.height = pixels;
        // Four bytes a pixel, red first, so rgba[0] of a picture read back tells which `colour` it
        // was painted in.
        for (int i = 0; i < pixels * pixels; ++i) image.rgba.insert(image.rgba.end(), {colour, 40, 50, 255});
        return image;
    }
    int calls = 0;
    unsigned char colour = 200;
    std::function<void()> during;  // what happens to the file while it is read
    // Empty means the render succeeds. Tests that set it clear it again before they expect a
    // picture.
    std::string failure;
};

// An unreadable PNG is recorded as a failure, but the texts found so far are still returned. A
// caller that uses at() on a missing text then gets an exception.
std::map<std::string, std::string> textsOf(const std::string& png) {
    std::map<std::string, std::string> texts;
    EXPECT_TRUE(thumbnail::readPng(png, texts)) << png;
    return texts;
}

// Whole seconds, as Thumb::MTime holds them. Two writes within one second look the same here,
// which is why the tests below push the file's time on by some seconds.
std::int64_t mtimeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mtime;
}

// The mask drops the file type bits, so files and folders can both be compared with plain modes
// such as 0600.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

// Files in the folder whose name says they were left half written.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> found;
    // With an error code the iterator does not throw: a folder that does not exist yields an empty
    // list.
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        if (entry.path().extension() == ".tmp") found.push_back(entry.path().string());
    return found;
}

// A fresh folder for the models and the cache root inside it.
class ThumbnailCache : public ::testing::Test {
protected:
    TempDir dir;
    // Built from `dir`, so it must be declared after it. This is just a path: the folder does not
    // exist until something creates it.
    const std::string root = dir.str("thumbnails");
    PaintingRenderer renderer;
};

}  // namespace

#ifndef _WIN32  // Not on Windows: a '\\' is a separator on Windows, not a character of a name to encode.
TEST(ThumbnailUri, PercentEncodesWhatAPathMayNotCarry) {
    // Letters outside ASCII are encoded byte by byte from UTF-8, so ü becomes %C3%BC. The
    // characters left bare matter as much as the encoded ones: the cache file is named by the MD5
    // of the URI, and another spelling of the same path would name another file.
    const std::pair<std::string, std::string> cases[] = {
        {"/models/cube.stl", "file:///models/cube.stl"},
        {"/my models/Würfel 1.stl", "file:///my%20models/W%C3%BCrfel%201.stl"},
        {"/日本/猫.obj", "file:///%E6%97%A5%E6%9C%AC/%E7%8C%AB.obj"},
        {"/a/50% #2?;x.stl", "file:///a/50%25%20%232%3F%3Bx.stl"},
        {"/a/it's (v2)+,=@:~_.stl", "file:///a/it's%20(v2)+,=@:~_.stl"},
        {"/a/\"<>[]\\^`{|}", "file:///a/%22%3C%3E%5B%5D%5C%5E%60%7B%7C%7D"},
    };
    for (const auto& [path, uri] : cases) {
        // Checked in both directions, so that no path is changed by the way there and back.
        EXPECT_EQ(thumbnail::fileUri(path), uri) << path;
        EXPECT_EQ(thumbnail::pathOfFileUri(uri), path) << uri;
    }
}
#endif

TEST(ThumbnailUri, RelativePathsStartAtTheWorkingFolderAndForeignUrisAreRefused) {
    // A relative path and its absolute form must give one URI, or a model would have two
    // thumbnails depending on how it was named.
    EXPECT_EQ(thumbnail::fileUri("x.stl"), thumbnail::fileUri(fs::current_path().string() + "/x.stl"));
    EXPECT_EQ(thumbnail::pathOfFileUri("file://localhost/a%20b"), "/a b");
    // Refused in turn: another scheme, another host, an escape cut short, one that is not hex, an
    // encoded NUL that would end the path early in C calls, a path without a scheme, and a scheme
    // without a path.
    for (const char* uri : {"http://host/a.stl", "file://host/a.stl", "file:///a%2", "file:///a%zz", "file:///a%00b",
                            "/plain/path", "file:"})
        EXPECT_EQ(thumbnail::pathOfFileUri(uri), std::nullopt) << uri;
}

#ifndef _WIN32  // Not on Windows: the freedesktop cache is POSIX's; RootIsTheProgramsOwnFolderUnderLocalAppData is
                // Windows'.
TEST_F(ThumbnailCache, RootFollowsXdgCacheHomeWhenAbsolute) {
    const char* savedCache = std::getenv("XDG_CACHE_HOME");
    // Copied into a string because the pointer from getenv may no longer hold after setenv. Later
    // the pointer serves just to tell whether the variable was set.
    const std::string saved = savedCache ? savedCache : "";
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("XDG_CACHE_HOME", "/var/cache/me", 1);
    EXPECT_EQ(thumbnail::cacheRoot(), "/var/cache/me/thumbnails");
    // A relative or an empty value counts as not set, and the root falls back to .cache under the
    // home folder.
    for (const char* ignored : {"relative/cache", ""}) {
        setenv("XDG_CACHE_HOME", ignored, 1);
        EXPECT_EQ(thumbnail::cacheRoot(), home + "/.cache/thumbnails") << ignored;
    }
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(thumbnail::cacheRoot(), home + "/.cache/thumbnails");
    // When the variable was not set before, the unsetenv above already left things as they were.
    if (savedCache) setenv("XDG_CACHE_HOME", saved.c_str(), 1);
    const std::string uri = "file:///a%20b.stl";
    // The hash is taken over the encoded URI, with %20 and not a blank.
    EXPECT_EQ(thumbnail::cacheFile(uri, Size::Normal, "/c"), "/c/normal/" + md5Hex(uri) + ".png");
    EXPECT_EQ(thumbnail::cacheFile(uri, Size::Large, "/c"), "/c/large/" + md5Hex(uri) + ".png");
    // The fail folder carries the program's version, so an entry left by another version is not
    // found and the model gets a new try.
    EXPECT_EQ(thumbnail::failFile(uri, "/c"), "/c/fail/dravenmoss-" DRAVENMOSS_VERSION "/" + md5Hex(uri) + ".png");
}
#endif

#ifdef _WIN32
// Windows has no shared thumbnail cache: the program keeps its own under
// %LOCALAPPDATA%, or under the profile when that is not an absolute path.
TEST_F(ThumbnailCache, RootIsTheProgramsOwnFolderUnderLocalAppData) {
    const std::optional<std::string> saved = platform::environmentVariable("LOCALAPPDATA");
    setenv("LOCALAPPDATA", "D:\\Local", 1);
    EXPECT_EQ(thumbnail::cacheRoot(), "D:\\Local\\Dravenmoss\\thumbnails");
    setenv("LOCALAPPDATA", "relative", 1);
    // A value that is not absolute is passed over for the folder under the profile.
    EXPECT_EQ(thumbnail::cacheRoot(), platform::homeFolder() + "\\AppData\\Local\\Dravenmoss\\thumbnails");
    if (saved) setenv("LOCALAPPDATA", saved->c_str(), 1);
}
#endif

#ifndef _WIN32  // Not on Windows: it checks the PNG's POSIX mode (0600) and reads its time through stat.
TEST_F(ThumbnailCache, WritesAPrivatePngNamedByTheUriWithTheStandardsTexts) {
    // The blank and the ü have to be encoded in the name, and the content is exactly 12 bytes,
    // which Thumb::Size repeats below.
    const std::string model = dir.str("my models/Würfel 1.stl");
    writeFile(model, "twelve bytes");

    const thumbnail::Result made = thumbnail::makeThumbnail(renderer, model, Size::Normal, root);
    ASSERT_EQ(made.outcome, Outcome::Made) << made.error;
    EXPECT_EQ(made.image.width, 128);
    std::string top = dir.str();
#ifdef _WIN32
    // A drive path's address: file:///C:/... with '/' between the names.
    std::replace(top.begin(), top.end(), '\\', '/');
    top = "/" + top;
#endif
    // The URI is spelled out by hand and not taken from fileUri, so a mistake there cannot hide by
    // appearing on both sides of the comparison.
    const std::string uri = "file://" + top + "/my%20models/W%C3%BCrfel%201.stl";
    const std::string png = root + "/normal/" + md5Hex(uri) + ".png";
    ASSERT_TRUE(fs::exists(png)) << png;
    const auto texts = textsOf(png);
    EXPECT_EQ(texts.at("Thumb::URI"), uri);
    EXPECT_EQ(texts.at("Thumb::MTime"), std::to_string(mtimeOf(model)));
    EXPECT_EQ(texts.at("Thumb::Size"), "12");
    // The drawing number is part of this text and decides later whether a picture is redone.
    // Raising it in the program means changing it here as well.
    EXPECT_EQ(texts.at("Software"), "Dravenmoss " DRAVENMOSS_VERSION " (drawing 2)");
    // Picture and folders are open to the owner alone, whatever the model's own mode is.
    EXPECT_EQ(modeOf(png), 0600u);
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(modeOf(root + "/normal"), 0700u);
    // Looks through the whole test folder, so a half-written file beside the model would be found
    // as well.
    EXPECT_TRUE(leftovers(dir.path()).empty());

    // Asked again, the cache answers and the renderer is not asked.
    const thumbnail::Result again = thumbnail::makeThumbnail(renderer, model, Size::Normal, root);
    EXPECT_EQ(again.outcome, Outcome::Cached);
    // The pixels come back from the PNG exactly as they were drawn, so writing and reading lose
    // nothing.
    EXPECT_EQ(again.image.rgba, made.image.rgba);
    EXPECT_EQ(renderer.calls, 1);
    // The large size is a file of its own.
    EXPECT_EQ(thumbnail::makeThumbnail(renderer, model, Size::Large, root).outcome, Outcome::Made);
    EXPECT_EQ(thumbnail::readCached(model, Size::Large, root)->width, 256);
}
#endif

// A member is named by its location's URI in the program's own cache beside
// the desktop's, and is as fresh as its archive.
TEST_F(ThumbnailCache, AMembersPictureGoesToTheProgramsOwnCacheAndGoesStaleWithItsArchive) {
    const std::string archive = dir.str("Boat.zip");
    writeFile(archive, fixtures::storedZip({{"parts/hull.stl", "twelve bytes"}}));
    // A member's path is the archive's path with the member's own path behind it, as if the
    // archive were a folder.
    const std::string member = archive + "/parts/hull.stl";

    const thumbnail::Result made = thumbnail::makeThumbnail(renderer, member, Size::Normal, root);
    ASSERT_EQ(made.outcome, Outcome::Made) << made.error;
    const std::string uri = "file://" + archive + "/parts/hull.stl";
    // The program's own cache lies beside the given root and not in it, so it moves along when a
    // test passes a root of its own.
    const std::string own = fs::path(root).parent_path().string() + "/dravenmoss-member-thumbnails";
    const std::string png = own + "/normal/" + md5Hex(uri) + ".png";
    ASSERT_TRUE(fs::exists(png)) << png;
    EXPECT_FALSE(fs::exists(root + "/normal/" + md5Hex(uri) + ".png"));
    // A member has no file time on disk, so the archive's time is stored. Any change to the
    // archive therefore makes the pictures of its members stale.
    EXPECT_EQ(textsOf(png).at("Thumb::MTime"), std::to_string(mtimeOf(archive)));
    EXPECT_TRUE(thumbnail::readCached(member, Size::Normal, root));

    writeFile(archive, fixtures::storedZip({{"parts/hull.stl", "other, longer bytes"}}));
    // Both writes may fall in the same second, so the time is moved on by hand to make the change
    // visible.
    fs::last_write_time(archive, fs::last_write_time(archive) + std::chrono::seconds(10));
    EXPECT_FALSE(thumbnail::readCached(member, Size::Normal, root));
}

TEST_F(ThumbnailCache, AThumbnailIsStaleOnceTheFileChanges) {
    const std::string model = dir.str("part.stl");
    writeFile(model, "first");
    ASSERT_EQ(thumbnail::makeThumbnail(renderer, model, Size::Normal, root).outcome, Outcome::Made);
    ASSERT_TRUE(thumbnail::readCached(model, Size::Normal, root));

    writeFile(model, "second version");
    fs::last_write_time(model, fs::last_write_time(model) + std::chrono::seconds(10));
    // Reading alone already rejects the old picture. It does not call the renderer, so the count
    // below is still 2.
    EXPECT_EQ(thumbnail::readCached(model, Size::Normal, root), std::nullopt);
    // Another colour shows that the picture read at the end is the new one and not the one of 200.
    renderer.colour = 90;
    const thumbnail::Result redone = thumbnail::makeThumbnail(renderer, model, Size::Normal, root);
    ASSERT_EQ(redone.outcome, Outcome::Made);
    EXPECT_EQ(renderer.calls, 2);
    // The new picture takes the place of the old under the same name, since the URI has not
    // changed. "second version" is 14 bytes long.
    const auto texts = textsOf(thumbnail::cacheFile(thumbnail::fileUri(model), Size::Normal, root));
    EXPECT_EQ(texts.at("Thumb::MTime"), std::to_string(mtimeOf(model)));
    EXPECT_EQ(texts.at("Thumb::Size"), "14");
    EXPECT_EQ(thumbnail::readCached(model, Size::Normal, root)->rgba[0], 90);
}

TEST_F(ThumbnailCache, ReadsThumbnailsOtherProgramsMadeOnlyWhenTheyNameThisFile) {
    const std::string model = dir.str("shared.obj");
    writeFile(model, "o shared");
    const std::string uri = thumbnail::fileUri(model);
    const std::string png = thumbnail::cacheFile(uri, Size::Normal, root);
    thumbnail::Image image;
    image.width = 100;
    image.height = 75;  // others keep their aspect
    image.rgba.assign(100 * 75 * 4, 7);
    std::string error;

    struct Case {
        std::string uri;
        std::int64_t mtime;
        // Whether the cached picture may be used: both the URI and the time must match exactly.
        // One second off is enough to refuse it.
        bool read;
    } cases[] = {{uri, mtimeOf(model), true}, {uri + "x", mtimeOf(model), false}, {uri, mtimeOf(model) - 1, false}};
    for (const Case& c : cases) {
        // All three cases write to the same file, so each one replaces the picture before it. The
        // 8 is the size of "o shared".
        ASSERT_TRUE(thumbnail::writeThumbnailPng(image, png, c.uri, c.mtime, 8, error)) << error;
        const auto read = thumbnail::readCached(model, Size::Normal, root);
        ASSERT_EQ(read.has_value(), c.read) << c.uri << " " << c.mtime;
        if (read) EXPECT_EQ(read->height, 75);
    }
    writeFile(png, "not a png");
    // A file that is no PNG counts as no thumbnail, not as an error.
    EXPECT_EQ(thumbnail::readCached(model, Size::Normal, root), std::nullopt);
}

// Pictures this program drew with an older camera are drawn again; what others made,
// or a later version of this one, is taken as it is.
TEST_F(ThumbnailCache, OursFromAnOlderVersionOrDrawingAreRedoneAndOthersKept) {
    const std::string model = dir.str("old.stl");
    writeFile(model, "solid");
    const std::string uri = thumbnail::fileUri(model);
    const std::string png = thumbnail::cacheFile(uri, Size::Normal, root);
    struct Case {
        const char* software;  // null: no Software text
        bool redone;
    };
    // The version decides first: 0.9 is redone although its drawing number is the current one.
    // With equal versions the drawing number decides, and a text without one counts as an old
    // drawing.
    const Case cases[] = {{"Dravenmoss 1.0", true},
                          {"Dravenmoss 0.9 (drawing 2)", true},
                          {"Dravenmoss " DRAVENMOSS_VERSION " (drawing 1)", true},
                          {"Dravenmoss " DRAVENMOSS_VERSION " (drawing 2)", false},
                          {"Dravenmoss 99.0", false},
                          {"GNOME::ThumbnailFactory", false},
                          {nullptr, false}};
    thumbnail::Image old;
    // Four pixels wide, so the width of the result tells whether it is this picture or a fresh one
    // of 128.
    old.width = old.height = 4;
    old.rgba.assign(4 * 4 * 4, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.software ? c.software : "no Software");
        // writePng takes an open file and makes no folders, so the path must exist before fopen.
        fs::create_directories(fs::path(png).parent_path());
        // URI and time fit the model, which leaves the Software text as the one thing that can
        // make the picture stale.
        thumbnail::PngTexts texts = {{"Thumb::URI", uri}, {"Thumb::MTime", std::to_string(mtimeOf(model))}};
        if (c.software) texts.emplace_back("Software", c.software);
        std::FILE* file = std::fopen(png.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::string error;
        ASSERT_TRUE(thumbnail::writePng(file, old, texts, error)) << error;
        std::fclose(file);
        // The renderer is shared by all cases, so the test looks at the increase and not at the
        // total.
        const int calls = renderer.calls;
        const thumbnail::Result result = thumbnail::makeThumbnail(renderer, model, Size::Normal, root);
        EXPECT_EQ(result.outcome, c.redone ? Outcome::Made : Outcome::Cached);
        EXPECT_EQ(renderer.calls, calls + (c.redone ? 1 : 0));
        EXPECT_EQ(result.image.width, c.redone ? 128 : 4);
    }
}

TEST(ThumbnailVersion, OnlyThisProgramsOlderVersionsOrDrawingsAreOlder) {
    struct Case {
        const char* software;
        const char* version;
        int drawing;
        bool older;
    };
    // A text without a drawing counts as drawing 1, so it is older than drawing 2 but not than
    // drawing 1. Versions are compared number by number: 1.9 comes before 1.10, and 1.0 before
    // 1.0.1. The drawing matters just when the versions are equal. A text that does not parse, or
    // whose name differs in case, is not older and its picture is kept.
    const Case cases[] = {
        {"Dravenmoss 1.0", "1.0", 2, true},
        {"Dravenmoss 1.0", "1.0", 1, false},
        {"Dravenmoss 1.0 (drawing 2)", "1.0", 2, false},
        {"Dravenmoss 1.0 (drawing 2)", "1.0", 3, true},
        {"Dravenmoss 1.9 (drawing 7)", "1.10", 2, true},
        {"Dravenmoss 1.10", "1.9", 9, false},
        {"Dravenmoss 1.0", "1.0.1", 1, true},
        {"Dravenmoss 2", "1.0", 5, false},
        {"Dravenmoss 1.0 (drawing x)", "1.0", 2, false},
        {"Dravenmoss 1..0", "1.0", 2, false},
        {"Dravenmoss ", "1.0", 2, false},
        {"Dravenmoss 1.0 (drawing 1", "1.0", 2, false},
        {"dravenmoss 0.1", "1.0", 2, false},
        {"GNOME::ThumbnailFactory", "1.0", 2, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thumbnail::fromOlderVersion(c.software, c.version, c.drawing), c.older)
            << c.software << " against " << c.version << " drawing " << c.drawing;
}

TEST_F(ThumbnailCache, AModelThatCannotBeRenderedGetsAFailEntryUntilItChanges) {
    const std::string model = dir.str("broken.stl");
    writeFile(model, "solid broken");
    renderer.failure = "ERROR::ASSIMP::damaged";

    const thumbnail::Result failed = thumbnail::makeThumbnail(renderer, model, Size::Normal, root);
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_EQ(failed.error, "Thumbnail failed: " + model + ": ERROR::ASSIMP::damaged");
    // Failures are remembered as PNGs too, in a folder apart from the sizes, with the model's time
    // in their texts. That time tells whether the entry still holds.
    const std::string entry = thumbnail::failFile(thumbnail::fileUri(model), root);
    ASSERT_TRUE(fs::exists(entry));
    EXPECT_EQ(textsOf(entry).at("Thumb::MTime"), std::to_string(mtimeOf(model)));
    EXPECT_TRUE(thumbnail::hasFreshFailEntry(model, root));
    EXPECT_FALSE(fs::exists(thumbnail::cacheFile(thumbnail::fileUri(model), Size::Normal, root)));
    // Not tried again while it is unchanged, and nothing new to report.
    const thumbnail::Result again = thumbnail::makeThumbnail(renderer, model, Size::Normal, root);
    EXPECT_EQ(again.outcome, Outcome::Failed);
    // The outcome stays Failed, but the message is empty, so a caller that prints errors reports a
    // broken model once and not at each visit.
    EXPECT_EQ(again.error, "");
    EXPECT_EQ(renderer.calls, 1);

    // Moving the time is enough to end the entry, even though the content is the same. The cleared
    // failure below then lets the new try succeed.
    fs::last_write_time(model, fs::last_write_time(model) + std::chrono::seconds(5));
    EXPECT_FALSE(thumbnail::hasFreshFailEntry(model, root));
    renderer.failure.clear();
    EXPECT_EQ(thumbnail::makeThumbnail(renderer, model, Size::Normal, root).outcome, Outcome::Made);
}

TEST_F(ThumbnailCache, AFileThatChangesOrVanishesWhileItIsReadLeavesNothingInTheCache) {
    const std::string model = dir.str("moving.stl");
    // Both run through the `during` hook, after makeThumbnail has seen the first version and
    // before it has the picture. The first changes size and time, the second takes the file away.
    const std::function<void()> changes[] = {
        [&] {
            writeFile(model, "a longer second version");
            fs::last_write_time(model, fs::last_write_time(model) + std::chrono::seconds(3));
        },
        [&] { fs::remove(model); },
    };
    for (const auto& change : changes) {
        // Written anew in each round, because a change may have removed the file or left another
        // version.
        writeFile(model, "first");
        renderer.during = change;
        const thumbnail::Result result = thumbnail::makeThumbnail(renderer, model, Size::Normal, root);
        // The render itself succeeded here, so the change must be noticed by looking at the file
        // again afterwards. The picture may show either version and must not be stored under a
        // time it does not belong to.
        EXPECT_EQ(result.outcome, Outcome::Changed);
        EXPECT_EQ(result.error, "Thumbnail failed: the file changed while it was read: " + model);
        EXPECT_TRUE(!fs::exists(root) || fs::is_empty(root + "/normal")) << "a thumbnail of a version now gone";
    }
}

TEST_F(ThumbnailCache, AFileThatVanishesOrAStopAsksNothingOfTheRenderer) {
    const thumbnail::Result gone = thumbnail::makeThumbnail(renderer, dir.str("gone.stl"), Size::Normal, dir.str("t"));
    // A missing file is Changed and not Failed, so no fail entry is made for a model that may come
    // back.
    EXPECT_EQ(gone.outcome, Outcome::Changed);
    EXPECT_EQ(gone.error, "Thumbnail failed: the file is gone: " + dir.str("gone.stl"));

    writeFile(dir.path() / "here.stl", "x");
    // Set before the call, so the stop has to be noticed before the renderer is asked.
    const std::atomic<bool> stop{true};
    EXPECT_EQ(thumbnail::makeThumbnail(renderer, dir.str("here.stl"), Size::Normal, dir.str("t"), &stop).outcome,
              Outcome::Stopped);
    EXPECT_EQ(renderer.calls, 0);
    // Neither call gets as far as creating the cache folder.
    EXPECT_FALSE(fs::exists(dir.path() / "t"));
}

#ifndef _WIN32  // Not on Windows: it relies on POSIX file modes or another user.
TEST_F(ThumbnailCache, AReadOnlyOrFullCacheIsReportedAndLeavesNoPartialPng) {
    fs::permissions(dir.path(), fs::perms::all);  // the unprivileged writer reads the model
    const std::string model = dir.str("m.stl");
    writeFile(model, "model");
    fs::create_directories(root + "/normal");
    // Reading and entering are allowed to the owner and to others, writing to nobody, so looking
    // for a cached picture works and storing one does not.
    fs::permissions(root,
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(root + "/normal",
                    fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
    // The writer's own folders, read-only: another user's would not be used at all.
    if (geteuid() == 0) {
        ASSERT_EQ(chown(root.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chown((root + "/normal").c_str(), 65534, 65534), 0);
    }
    int exitCode = -1;
    // The work runs as a user without privileges because root may write whatever the modes say.
    // The message comes back through `out` and the verdict through the exit code.
    const std::string sent = runAsUnprivilegedUser(
        [&](int out) {
            const thumbnail::Result result = thumbnail::makeThumbnail(renderer, model, Size::Normal, root);
            const std::string line = result.error + "\n";
            if (write(out, line.data(), line.size()) < 0) return 2;
            // 0 means that the picture could not be stored but is still returned, 1 any other
            // result, and 2 that the message could not be sent.
            return result.outcome == Outcome::Unsaved && !result.image.rgba.empty() ? 0 : 1;
        },
        exitCode);
    EXPECT_EQ(exitCode, 0) << sent;
    // rfind from position 0 finds the text at the very start or not at all, so this tests a
    // prefix.
    EXPECT_EQ(sent.rfind("Thumbnail not written: ", 0), 0u) << sent;
    EXPECT_NE(sent.find("Permission denied"), std::string::npos) << sent;
    EXPECT_TRUE(fs::is_empty(root + "/normal"));

    // A disk that is full when the bytes leave the buffer.
    std::FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    thumbnail::Image image;
    image.width = image.height = 64;
    image.rgba.assign(64 * 64 * 4, 1);
    std::string error;
    // Opening /dev/full works and writing to it fails for lack of space. A picture of one colour
    // is small once packed and can sit in the buffer of the C library, so the error shows when
    // that buffer is flushed, not when the bytes are handed over.
    EXPECT_FALSE(thumbnail::writePng(full, image, {{"Thumb::URI", "file:///x"}}, error));
    EXPECT_FALSE(error.empty());
    std::fclose(full);
}

TEST_F(ThumbnailCache, AFolderPlantedInTheCacheIsNotFollowedAndThePictureStaysInMemory) {
    const std::string model = dir.str("m.stl");
    writeFile(model, "model");
    const std::string uri = thumbnail::fileUri(model);
    struct Case {
        std::string name;
        // Sets up one bad layout. `elsewhere` exists already when it is called, while `root` does
        // not and is left to the function to make.
        std::function<void(const std::string& root, const fs::path& elsewhere)> plant;
        std::string why;
    } cases[] = {
        {"the root, a link to another user's folder that anyone may write",
         [](const std::string& root, const fs::path& elsewhere) {
             fs::permissions(elsewhere, fs::perms::all);
             // Giving a folder away needs root. Without it the folder stays the user's own, and
             // the link alone must be reason enough to refuse.
             if (geteuid() == 0) ASSERT_EQ(chown(elsewhere.c_str(), 65534, 65534), 0);
             fs::create_symlink(elsewhere, root);
         },
         "a link, not a folder: "},
        {"normal/, a link to a folder of the user's own",
         [](const std::string& root, const fs::path& elsewhere) {
             fs::create_directories(root);
             fs::create_symlink(elsewhere, root + "/normal");
         },
         "a link, not a folder: "},
        {"the root itself, writable by anyone",
         [](const std::string& root, const fs::path&) {
             fs::create_directories(root + "/normal");
             fs::permissions(root, fs::perms::all);
         },
         "a folder that others may write: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The index of the case, taken from its address in the array, gives every case a folder of
        // its own. This needs the loop to go by reference: a copy would not lie in the array.
        const fs::path here = dir.path() / std::to_string(&c - cases);
        const fs::path elsewhere = here / "elsewhere";
        fs::create_directories(elsewhere);
        const std::string plantedRoot = (here / "thumbnails").string();
        c.plant(plantedRoot, elsewhere);
        // A thumbnail that waits there is not read either.
        if (fs::is_directory(plantedRoot + "/normal")) {
            std::string error;
            // A picture of 4 by 4 pixels at 4 bytes is 64 bytes. URI, time and size all fit the
            // model, so nothing but the state of the folders can be the reason for not reading it.
            thumbnail::Image waiting{4, 4, std::vector<unsigned char>(64, 9)};
            ASSERT_TRUE(thumbnail::writeThumbnailPng(waiting, thumbnail::cacheFile(uri, Size::Normal, plantedRoot), uri,
                                                     mtimeOf(model), 5, error));
        }
        const auto count = [&] { return std::distance(fs::recursive_directory_iterator(elsewhere), {}); };
        // Taken after the waiting thumbnail was written, which in the second case lies in
        // `elsewhere` itself.
        const auto before = count();
        EXPECT_EQ(thumbnail::readCached(model, Size::Normal, plantedRoot), std::nullopt);

        const thumbnail::Result made = thumbnail::makeThumbnail(renderer, model, Size::Normal, plantedRoot);
        // A refused folder costs the stored copy but not the picture: the caller still gets it at
        // full size, with the reason in the error.
        EXPECT_EQ(made.outcome, Outcome::Unsaved);
        EXPECT_EQ(made.image.width, 128);
        EXPECT_EQ(made.error.rfind(thumbnail::inMemoryLine, 0), 0u) << made.error;
        EXPECT_NE(made.error.find(c.why), std::string::npos) << made.error;
        EXPECT_EQ(count(), before);

        // A failure would normally leave a fail entry. With the linked root that entry would land
        // in `elsewhere`, so the count must stay the same after this call too.
        renderer.failure = "no triangles";
        EXPECT_EQ(thumbnail::makeThumbnail(renderer, model, Size::Normal, plantedRoot).outcome, Outcome::Failed);
        // The renderer serves the next case as well, which expects a picture first.
        renderer.failure.clear();
        EXPECT_EQ(count(), before);
    }
}
#endif
