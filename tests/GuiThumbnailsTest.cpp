// Pictures in "Files": drawn when on and not at all when off, made in the
// background by makers the tests supply (a coloured square per model, a
// failure for a damaged one, or one that holds its worker until told to stop).
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/fl_draw.H>

#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "ModelFixtures.h"
#include "ThumbnailSupport.h"
#include "app/ThumbnailsCommand.h"
#include "platform/Platform.h"
#include "ui/FileList.h"
#include "ui/ListThumbnails.h"

using namespace guitest;

namespace {

// What the makers did, shared with the test; the workers write it.
struct MakerLog {
    std::mutex mutex;
    std::vector<std::string> made;  // paths in the order the makers took them
    int holding = 0;                // makers waiting
    std::string holdPrefix;         // makers of paths that start with it wait until stopped or it is cleared
    std::chrono::milliseconds delay{0};
    std::chrono::milliseconds linger{0};  // a held maker's time from the stop to its return
    int making = 0, mostMaking = 0;       // makers inside make() now, and at most

    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> lock(mutex);
        return made;
    }
    int held() {
        std::lock_guard<std::mutex> lock(mutex);
        return holding;
    }
    void holdPaths(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(mutex);
        holdPrefix = prefix;
    }
    bool holds(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex);
        return !holdPrefix.empty() && path.rfind(holdPrefix, 0) == 0;
    }
};

constexpr unsigned char kRed[3] = {220, 20, 20};
constexpr unsigned char kGreen[3] = {20, 200, 20};

// Red for a name with "red" in it, green for the rest, a failure for "broken".
class FakeMaker : public ThumbnailMaker {
public:
    explicit FakeMaker(MakerLog& log) : log_(log) {}
    thumbnail::Result make(const std::string& path, const std::atomic<bool>& stop) override {
        {
            std::lock_guard<std::mutex> lock(log_.mutex);
            log_.made.push_back(path);
            log_.mostMaking = std::max(log_.mostMaking, ++log_.making);
        }
        struct Leaving {
            MakerLog& log;
            ~Leaving() {
                std::lock_guard<std::mutex> lock(log.mutex);
                --log.making;
            }
        } leaving{log_};
        if (log_.holds(path)) {
            {
                std::lock_guard<std::mutex> lock(log_.mutex);
                ++log_.holding;
            }
            while (!stop && log_.holds(path)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (stop) {
                std::this_thread::sleep_for(log_.linger);
                return {thumbnail::Outcome::Stopped, {}, ""};
            }
        }
        std::this_thread::sleep_for(log_.delay);
        if (path.find("broken") != std::string::npos)
            return {thumbnail::Outcome::Failed, {}, "Thumbnail of " + path + " failed: damaged"};
        const unsigned char* colour = path.find("red") != std::string::npos ? kRed : kGreen;
        thumbnail::Image image{128, 128, {}};
        for (int i = 0; i < 128 * 128; ++i) image.rgba.insert(image.rgba.end(), {colour[0], colour[1], colour[2], 255});
        return {thumbnail::Outcome::Made, std::move(image), ""};
    }

private:
    MakerLog& log_;
};

bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Fl::wait(0.01);
    }
    return true;
}

const Fl_Menu_Item* thumbnailsItem(Fl_Menu_Bar* bar) {
    return bar->find_item("View/Thumbnails");
}

class GuiThumbnails : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        listThumbnails().setMakerFactory([this] { return std::make_unique<FakeMaker>(log); });
    }

    void TearDown() override {
        if (thumbnailsItem(mainWindow().menuBar)->value()) toggleFromMenu();
        listThumbnails().shutdown();
        mainWindow().window->hide();
        GuiTest::TearDown();
    }

    // "View/Thumbnails" picked as the menu bar picks it.
    void toggleFromMenu() {
        Fl_Menu_Bar* bar = mainWindow().menuBar;
        bar->picked(thumbnailsItem(bar));
    }

    std::string openModels(const std::vector<std::string>& names) {
        CatalogueContent content;
        for (const std::string& name : names) content.files.push_back({name, "/models/" + name});
        return openCatalogue(content);
    }

    bool allMade() {
        return waitFor(
            [] { return listThumbnails().total() > 0 && listThumbnails().done() == listThumbnails().total(); });
    }

    void showWindow() {
        mainWindow().window->show();
        mainWindow().window->wait_for_expose();
        Fl::flush();
    }

    // "Files" drawn afresh into an offscreen image of the window, RGB rows:
    // what it shows whatever other tests' windows cover it on the display.
    static std::vector<unsigned char> listPixels() {
        Fl::flush();
        Fl_Window* window = mainWindow().window;
        window->make_current();
        Fl_Offscreen offscreen = fl_create_offscreen(window->w(), window->h());
        fl_begin_offscreen(offscreen);
        fileBrowser->damage(FL_DAMAGE_ALL);
        static_cast<Fl_Widget*>(fileBrowser)->draw();
        std::vector<unsigned char> pixels(static_cast<std::size_t>(fileBrowser->w()) * fileBrowser->h() * 3);
        fl_read_image(pixels.data(), fileBrowser->x(), fileBrowser->y(), fileBrowser->w(), fileBrowser->h());
        fl_end_offscreen();
        fl_delete_offscreen(offscreen);
        return pixels;
    }

    // The colour of one pixel of the window, inside "Files".
    static std::vector<unsigned char> pixelAt(int x, int y) {
        const std::vector<unsigned char> pixels = listPixels();
        const std::size_t at =
            (static_cast<std::size_t>(y - fileBrowser->y()) * fileBrowser->w() + (x - fileBrowser->x())) * 3;
        return {pixels[at], pixels[at + 1], pixels[at + 2]};
    }

    // The centre of the picture square of a line of "Files" (1-based, from the top).
    static std::pair<int, int> iconCentre(int line) {
        const int top = fileBrowser->y() + Fl::box_dy(fileBrowser->box());
        const int height = kThumbnailIconPixels + 2;
        return {fileBrowser->x() + Fl::box_dx(fileBrowser->box()) + 2 + kThumbnailIconPixels / 2,
                top + (line - 1) * height + height / 2};
    }

    static bool near(const std::vector<unsigned char>& pixel, const unsigned char* colour) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(pixel[c] - colour[c]) > 12) return false;
        return true;
    }

    static bool listShows(const unsigned char* colour) {
        const std::vector<unsigned char> pixels = listPixels();
        for (std::size_t i = 0; i < pixels.size(); i += 3)
            if (near({pixels[i], pixels[i + 1], pixels[i + 2]}, colour)) return true;
        return false;
    }

    MakerLog log;
};

TEST_F(GuiThumbnails, ListDrawsPicturesWhenOnAndNamesAloneWhenOff) {
    openModels({"a red.stl", "broken.stl", "green.obj"});
    showWindow();
    const std::vector<std::string> names = lines(fileBrowser);
    const std::vector<unsigned char> before = listPixels();

    toggleFromMenu();
    ASSERT_TRUE(listThumbnails().enabled());
    ASSERT_TRUE(allMade());
    const int x = iconCentre(1).first;
    EXPECT_TRUE(near(pixelAt(x, iconCentre(1).second), kRed));
    const std::vector<unsigned char> placeholder = pixelAt(x, iconCentre(2).second);
    EXPECT_FALSE(near(placeholder, kRed));
    EXPECT_FALSE(near(placeholder, kGreen));
    EXPECT_NE(placeholder, pixelAt(fileBrowser->x() + fileBrowser->w() / 2, iconCentre(3).second + 30));
    EXPECT_TRUE(near(pixelAt(x, iconCentre(3).second), kGreen));
    EXPECT_EQ(lines(fileBrowser), names);

    // Off draws the list exactly as before it was on.
    toggleFromMenu();
    EXPECT_FALSE(listThumbnails().enabled());
    EXPECT_EQ(lines(fileBrowser), names);
    EXPECT_TRUE(listPixels() == before);
    EXPECT_FALSE(listShows(kRed));

    // On again: a press lands on the tall line under it, and keys step from there.
    toggleFromMenu();
    ASSERT_TRUE(allMade());
    Fl::e_x = Fl::e_x_root = fileBrowser->x() + 100;
    Fl::e_y = Fl::e_y_root = iconCentre(3).second;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_state = FL_BUTTON1;
    Fl::e_clicks = 0;
    fileBrowser->handle(FL_PUSH);
    Fl::e_state = 0;
    fileBrowser->handle(FL_RELEASE);
    EXPECT_EQ(fileBrowser->value(), 3);
    EXPECT_EQ(highlightedFileLines(), std::vector<std::int32_t>{3});
    Fl::e_keysym = FL_Up;
    fileBrowser->handle(FL_KEYBOARD);
    EXPECT_EQ(highlightedFileLines(), std::vector<std::int32_t>{2});
}

TEST_F(GuiThumbnails, FailedModelKeepsPlaceholderAndListStaysUsable) {
    openModels({"broken.stl", "red.stl"});
    ConsoleCapture console;
    toggleFromMenu();
    ASSERT_TRUE(allMade());
    EXPECT_EQ(console.err, "Thumbnail of /models/broken.stl failed: damaged\n");
    // Drawn again and again, a failed model is not tried again.
    showWindow();
    for (int i = 0; i < 5; ++i) {
        fileBrowser->redraw();
        Fl::wait(0.01);
    }
    const std::vector<std::string> made = log.taken();
    EXPECT_EQ(std::count(made.begin(), made.end(), "/models/broken.stl"), 1);
    EXPECT_FALSE(near(pixelAt(iconCentre(1).first, iconCentre(1).second), kRed));
    EXPECT_TRUE(near(pixelAt(iconCentre(2).first, iconCentre(2).second), kRed));

    clickFile(1, FL_LEFT_MOUSE);
    EXPECT_EQ(selectedFileLines, std::vector<std::int32_t>{1});
    typeInto(fileFilterInput, "red");
    EXPECT_EQ(lines(fileBrowser), std::vector<std::string>{"red.stl"});
    EXPECT_TRUE(near(pixelAt(iconCentre(1).first, iconCentre(1).second), kRed));
}

TEST_F(GuiThumbnails, ProgressLineCountsToDone) {
    EXPECT_EQ(thumbnailProgressText(1234, 15000), "Thumbnails: 1,234 of 15,000");
    EXPECT_EQ(thumbnailProgressText(0, 7), "Thumbnails: 0 of 7");
    EXPECT_EQ(thumbnailProgressText(1000000, 1000000), "Thumbnails: done");

    Fl_Box* progress = mainWindow().thumbnailProgress;
    const auto shownText = [progress] { return std::string(progress->label() ? progress->label() : ""); };
    std::vector<std::string> names;
    for (int i = 0; i < 11; ++i) names.push_back("m" + std::to_string(i) + ".stl");
    names.push_back("last.stl");
    openModels(names);
    EXPECT_EQ(shownText(), "");  // off: no work, no line
    log.holdPaths("/models/last.stl");
    toggleFromMenu();
    ASSERT_TRUE(waitFor([&] { return listThumbnails().done() == 11; }));
    EXPECT_EQ(shownText(), "Thumbnails: 11 of 12");
    log.holdPaths("");
    ASSERT_TRUE(allMade());
    EXPECT_EQ(shownText(), "Thumbnails: done");
    toggleFromMenu();
    EXPECT_EQ(shownText(), "");
}

TEST_F(GuiThumbnails, WorkersStopWithin100msOfCatalogueSwitch) {
    std::vector<std::string> many;
    for (int i = 0; i < 50; ++i) many.push_back("first" + std::to_string(i) + ".stl");
    openModels(many);
    log.holdPaths("/models/");
    log.linger = std::chrono::milliseconds(30);  // a render step that ends after the stop
    toggleFromMenu();
    ASSERT_TRUE(waitFor([this] { return log.held() == kThumbnailWorkers; }));

    CatalogueContent second;
    second.files = {{"red.stl", "/other/red.stl"}};
    const std::string path = (folder / "second.db").string();
    createCatalogue(path, second);
    const auto switched = std::chrono::steady_clock::now();
    selectDatabase(path);
    const auto left = std::chrono::milliseconds(100) - std::chrono::duration_cast<std::chrono::milliseconds>(
                                                           std::chrono::steady_clock::now() - switched);
    EXPECT_TRUE(listThumbnails().waitStopped(std::max(left, std::chrono::milliseconds(0))));
    EXPECT_EQ(listThumbnails().total(), 1u);
    ASSERT_TRUE(allMade());
    // Nothing of the first catalogue was started after the switch, and the new
    // run's model waited for the old ones to end.
    const std::vector<std::string> made = log.taken();
    EXPECT_EQ(made.size(), static_cast<std::size_t>(kThumbnailWorkers) + 1);
    EXPECT_EQ(made.back(), "/other/red.stl");
    EXPECT_EQ(log.mostMaking, kThumbnailWorkers);
}

TEST_F(GuiThumbnails, LinesOnScreenComeFirstAfterScrollAndFilter) {
    std::vector<std::string> many;
    for (int i = 0; i < 150; ++i) many.push_back("model" + std::to_string(1000 + i) + ".stl");
    openModels(many);
    showWindow();
    log.delay = std::chrono::milliseconds(3);
    toggleFromMenu();
    // To the bottom, as far as the scrollbar goes.
    fileBrowser->position(150 * (kThumbnailIconPixels + 2) - (fileBrowser->h() - Fl::box_dh(fileBrowser->box())));
    Fl::flush();
    ASSERT_TRUE(waitFor([this] { return log.taken().size() >= 40; }));
    std::vector<std::string> made = log.taken();
    // Three taken before the list was first drawn; the bottom lines next.
    for (int line = 150; line > 150 - 5; --line)
        EXPECT_NE(std::find(made.begin(), made.begin() + 30, "/models/" + many[line - 1]), made.begin() + 30)
            << many[line - 1];

    typeInto(fileFilterInput, "model110");
    Fl::flush();
    const std::size_t before = log.taken().size();
    ASSERT_TRUE(waitFor([&] { return log.taken().size() >= before + 20; }));
    made = log.taken();
    for (int i = 0; i < 5; ++i) {
        const std::string shown = "/models/model110" + std::to_string(i) + ".stl";
        EXPECT_NE(std::find(made.begin(), made.begin() + before + 15, shown), made.begin() + before + 15) << shown;
    }
}

TEST_F(GuiThumbnails, ViewMenuComesLastAndStartsFromConfig) {
    Fl_Menu_Bar* bar = mainWindow().menuBar;
    std::vector<std::string> top;
    for (const Fl_Menu_Item* item = bar->menu(); item->label() != nullptr; item = item->next())
        top.push_back(item->label());
    EXPECT_EQ(top, (std::vector<std::string>{"File", "Edit", "About", "View"}));
    const Fl_Menu_Item* item = thumbnailsItem(bar);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->checkbox());
    EXPECT_FALSE(item->value());  // the tests' window is built without config.ini

    struct Case {
        bool (*read)(const std::string&);
        const char* text;
        bool on;
        const char* err;
    };
    const Case cases[] = {
        {readThumbnailsSetting, "[Window]\nwidth = 800\n", false, ""},
        {readThumbnailsSetting, "[View]\nthumbnails = on\n", true, ""},
        {readThumbnailsSetting, "[View]\nthumbnails = off\n", false, ""},
        {readThumbnailsSetting, "[View]\nthumbnails = yes\n", false,
         "Ignoring thumbnails = \"yes\" in config.ini: neither on nor off; using off\n"},
        // A 3MF's own picture is its thumbnail unless turned off.
        {readPackagePicturesSetting, "[Window]\nwidth = 800\n", true, ""},
        {readPackagePicturesSetting, "[View]\npackage_thumbnails = off\n", false, ""},
        {readPackagePicturesSetting, "[View]\npackage_thumbnails = on\n", true, ""},
        {readPackagePicturesSetting, "[View]\npackage_thumbnails = no\n", true,
         "Ignoring package_thumbnails = \"no\" in config.ini: neither on nor off; using on\n"},
    };
    for (const Case& c : cases) {
        const std::string ini = (folder / "config.ini").string();
        std::ofstream(ini) << c.text;
        ConsoleCapture console;
        EXPECT_EQ(c.read(ini), c.on) << c.text;
        EXPECT_EQ(console.err, c.err) << c.text;
    }
    EXPECT_TRUE(readPackagePicturesSetting((folder / "absent.ini").string()));
}

TEST(ThumbnailScaling, AveragesIntoTheSquareKeepingProportions) {
    thumbnail::Image image{128, 64, {}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 128; ++x) {
            const unsigned char value = (x + y) % 2 ? 200 : 100;  // a fine checkerboard
            image.rgba.insert(image.rgba.end(), {value, value, value, 255});
        }
    const thumbnail::Image scaled = scaleToFit(image, 48);
    EXPECT_EQ(scaled.width, 48);
    EXPECT_EQ(scaled.height, 24);
    ASSERT_EQ(scaled.rgba.size(), 48u * 24 * 4);
    for (std::size_t i = 0; i < scaled.rgba.size(); i += 4) {
        EXPECT_NEAR(scaled.rgba[i], 150, 30) << i;
        EXPECT_EQ(scaled.rgba[i + 3], 255) << i;
    }
    const thumbnail::Image small = scaleToFit(thumbnail::Image{8, 8, std::vector<unsigned char>(256, 7)}, 48);
    EXPECT_EQ(small.width, 8);
    EXPECT_EQ(small.rgba, std::vector<unsigned char>(256, 7));
}

// The desktop's maker as the workers use it: what another program cached is
// taken as it is, a model is drawn and cached once, a damaged one fails once
// aloud and then quietly from its fail entry, a missing one quietly.
TEST(DesktopThumbnailMaker, TakesTheCacheDrawsTheRestAndFailsOnceAloud) {
    TempDir dir;
    const std::string cache = dir.str("cache");
    const std::optional<std::string> oldCache = platform::environmentVariable("XDG_CACHE_HOME");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string cube = dir.str("cube.stl"), other = dir.str("other.stl"), damaged = dir.str("damaged.stl");
    fixtures::writeCubeStl(cube, 10.0f);
    fixtures::writeCubeStl(other, 10.0f);
    writeFile(damaged, "solid nothing here but words");
    thumbnail::Image blue{128, 128, {}};
    for (int i = 0; i < 128 * 128; ++i) blue.rgba.insert(blue.rgba.end(), {0, 0, 255, 255});
    std::string error;
    ASSERT_TRUE(thumbnail::writeThumbnailPng(
        blue, thumbnail::cacheFile(thumbnail::fileUri(other), thumbnail::Size::Normal), thumbnail::fileUri(other),
        *platform::modifiedSeconds(other), *platform::fileSize(other), error))
        << error;

    std::unique_ptr<ThumbnailMaker> maker = makeDesktopThumbnailMaker();
    const std::atomic<bool> stop{false};
    thumbnail::Result result = maker->make(other, stop);
    EXPECT_EQ(result.outcome, thumbnail::Outcome::Cached);
    ASSERT_EQ(result.image.rgba.size(), blue.rgba.size());
    EXPECT_EQ(result.image.rgba, blue.rgba);

    result = maker->make(cube, stop);
    ASSERT_EQ(result.outcome, thumbnail::Outcome::Made) << result.error;
    const thumbnailtest::Rgb centre = thumbnailtest::pixelAt(result.image, 64, 64);
    EXPECT_TRUE(thumbnailtest::isModelColour(centre)) << thumbnailtest::describe(centre);
    EXPECT_EQ(maker->make(cube, stop).outcome, thumbnail::Outcome::Cached);

    result = maker->make(damaged, stop);
    EXPECT_EQ(result.outcome, thumbnail::Outcome::Failed);
    EXPECT_NE(result.error, "");
    result = maker->make(damaged, stop);
    EXPECT_EQ(result.outcome, thumbnail::Outcome::Failed);
    EXPECT_EQ(result.error, "");
    result = maker->make(dir.str("gone.stl"), stop);  // for Check Library to report, not each start
    EXPECT_EQ(result.outcome, thumbnail::Outcome::Failed);
    EXPECT_EQ(result.error, "");
    if (oldCache)
        setenv("XDG_CACHE_HOME", oldCache->c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}

}  // namespace

// A cache folder planted as a link to someone's folder that anyone may write:
// nothing goes there, the pictures still come, and the console hears it once.
TEST(DesktopThumbnailMaker, APlantedCacheKeepsThePicturesInMemoryAndSaysSoOnce) {
    TempDir dir;
    const std::string cache = dir.str("cache"), planted = dir.str("anyones");
    std::filesystem::create_directories(planted);
    std::filesystem::permissions(planted, std::filesystem::perms::all);
    std::filesystem::create_directories(cache);
    std::filesystem::create_symlink(planted, cache + "/thumbnails");
    const std::optional<std::string> oldCache = platform::environmentVariable("XDG_CACHE_HOME");
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    const std::string first = dir.str("first.stl"), second = dir.str("second.stl");
    fixtures::writeCubeStl(first, 10.0f);
    fixtures::writeCubeStl(second, 5.0f);

    std::unique_ptr<ThumbnailMaker> maker = makeDesktopThumbnailMaker();
    const std::atomic<bool> stop{false};
    thumbnail::Result result = maker->make(first, stop);
    EXPECT_EQ(result.outcome, thumbnail::Outcome::Unsaved);
    EXPECT_EQ(result.error, thumbnail::inMemoryLine + "a link, not a folder: " + cache + "/thumbnails");
    EXPECT_TRUE(thumbnailtest::isModelColour(thumbnailtest::pixelAt(result.image, 64, 64)));
    // Another model, another maker (another worker): drawn, and nothing more said.
    result = makeDesktopThumbnailMaker()->make(second, stop);
    EXPECT_EQ(result.outcome, thumbnail::Outcome::Unsaved);
    EXPECT_EQ(result.error, "");
    EXPECT_FALSE(result.image.rgba.empty());
    EXPECT_TRUE(std::filesystem::is_empty(planted));
    if (oldCache)
        setenv("XDG_CACHE_HOME", oldCache->c_str(), 1);
    else
        unsetenv("XDG_CACHE_HOME");
}
