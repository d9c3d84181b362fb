// Times the browsing panel through the real callbacks, each to the end of the
// redraw it causes, on a catalogue of about 100,000 models in 2,000 folders 3
// to 8 levels deep, registered by the real import (so every folder from the
// root down is a tag). The matching floor (the filter's scan alone) is timed
// in the same run. Needs a display: run under scripts/xrun.sh.
#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "session/Session.h"
#include "tests/PromptsSupport.h"
#include "ui/AppState.h"
#include "app/MainWindow.h"
#include "app/SelectDatabase.h"
#include "catalogue/DatabaseCalls.h"
#include "core/DiagnosticFiles.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "ui/FileList.h"
#include "session/ListOptions.h"
#include "ui/ListThumbnails.h"
#include "ui/TagLists.h"

namespace {

constexpr int kFolders = 2000;
constexpr int kModels = 100536;
constexpr int kRuns = 15;

const char* const kWords[] = {"dragon",  "bracket", "gear",  "knight", "vase",  "hinge",  "tower", "robot",
                              "planter", "skull",   "clip",  "mount",  "wheel", "box",    "lid",   "spool",
                              "orc",     "castle",  "cable", "fan",    "stand", "holder", "case",  "mini"};

// Folder chains 3 to 8 levels deep below /library, the first level one of a
// few collections; model names of two or three words, a part number and a
// version, as sellers and sharing sites name them.
std::vector<std::u16string> libraryPaths() {
    std::mt19937 random(20261221);
    const auto word = [&] { return std::string(kWords[random() % (sizeof kWords / sizeof *kWords)]); };
    std::vector<std::string> folders;
    for (int i = 0; i < kFolders; ++i) {
        std::string folder = "/library/collection" + std::to_string(i % 12);
        const int depth = 3 + static_cast<int>(random() % 6);
        for (int level = 2; level < depth; ++level) folder += "/" + word() + "_" + std::to_string(random() % 40);
        folders.push_back(folder + "/set" + std::to_string(i));
    }
    std::vector<std::u16string> paths;
    paths.reserve(kModels);
    for (int i = 0; i < kModels; ++i) {
        std::string name = word() + "_" + word();
        if (random() % 2) name += "_" + word();
        name += "_part" + std::to_string(i) + "_v" + std::to_string(1 + random() % 3) + (i % 4 ? ".stl" : ".obj");
        paths.push_back(utf8ToWide(folders[i % kFolders] + "/" + name));
    }
    return paths;
}

bool buildCatalogue(const std::string& path) {
    DatabaseCalls calls;
    calls.pathForm = platform::PathForm{u"", u'/'};
    std::cout.setstate(std::ios::failbit);
    const bool opened = calls.openDatabase(path.c_str()) == 0;
    calls.importFiles(libraryPaths());
    std::cout.clear();
    const bool ok = opened && calls.getAllFiles().size() == static_cast<std::size_t>(kModels);
    calls.closeConnection();
    return ok;
}

// Work followed by the redraw it asked for: the time to the new pixels.
double medianMs(const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        Fl::flush();
        const auto start = std::chrono::steady_clock::now();
        work();
        Fl::flush();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, std::size_t listed, double ms, double target, double floorMs = 0) {
    std::printf("%-52s %7zu lines  median %8.2f ms", what, listed, ms);
    if (floorMs > 0) std::printf("  = %5.1f x floor", ms / floorMs);
    if (target > 0) std::printf("  (target %4.0f ms) %s", target, ms <= target ? "ok" : "OVER");
    std::printf("\n");
}

void type(const char* text) {
    fileFilterInput->value(text);
    fileFilterInput->do_callback();
}

void doubleClickTag(const std::string& name) {
    for (int line = 1; line <= tagBrowser->size(); ++line)
        if (tagBrowser->text(line) == name) tagBrowser->value(line);
    Fl::e_number = FL_RELEASE;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_clicks = 1;
    tagBrowser->do_callback();
}

// The scan that every keystroke pays whatever the list does with its result.
double matchingFloorMs(const char* pattern) {
    std::size_t matches = 0;
    const double ms = medianMs([] {},
                               [&] {
                                   matches = 0;
                                   for (const FileEntry& entry : allFiles)
                                       matches += nameContainsFolded(entry.fileName, pattern);
                               });
    return ms + 0 * matches;
}

// A wavy square surface of about `triangles` triangles as binary STL: a model
// of a print's size for the renderer to read and draw.
void writeSurfaceStl(const std::string& path, std::uint32_t triangles) {
    const auto side = static_cast<std::uint32_t>(std::sqrt(triangles / 2.0));
    const std::uint32_t count = side * side * 2;
    std::ofstream out(path, std::ios::binary);
    out.write(std::string(80, ' ').data(), 80);
    out.write(reinterpret_cast<const char*>(&count), 4);
    const auto height = [side](std::uint32_t x, std::uint32_t y) {
        return static_cast<float>(8 * std::sin(x * 12.0 / side) * std::cos(y * 9.0 / side));
    };
    const auto vertex = [&](std::uint32_t x, std::uint32_t y) {
        const float v[3] = {static_cast<float>(x) * 100 / side, static_cast<float>(y) * 100 / side, height(x, y)};
        out.write(reinterpret_cast<const char*>(v), 12);
    };
    const float up[3] = {0, 0, 1};
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            out.write(reinterpret_cast<const char*>(up), 12);
            vertex(x, y), vertex(x + 1, y), vertex(x + 1, y + 1);
            out.write("\0\0", 2);
            out.write(reinterpret_cast<const char*>(up), 12);
            vertex(x, y), vertex(x + 1, y + 1), vertex(x, y + 1);
            out.write("\0\0", 2);
        }
}

// Draws one of a few real models for each catalogued path and never takes the
// cache, so the workers read and render for as long as the bench runs.
class DrawingMaker : public ThumbnailMaker {
public:
    DrawingMaker(const std::vector<std::string>& models, std::atomic<std::size_t>& drawn)
        : models_(models), drawn_(drawn) {}
    thumbnail::Result make(const std::string& path, const std::atomic<bool>&) override {
        std::string error;
        if (renderer_ == nullptr) renderer_ = thumbnail::Renderer::create(error);
        if (renderer_ == nullptr) return {thumbnail::Outcome::Failed, {}, "no renderer: " + error};
        std::optional<thumbnail::Image> image =
            renderer_->render(models_[std::hash<std::string>{}(path) % models_.size()], 128, error);
        ++drawn_;
        if (!image) return {thumbnail::Outcome::Failed, {}, error};
        return {thumbnail::Outcome::Made, std::move(*image), ""};
    }

private:
    const std::vector<std::string>& models_;
    std::atomic<std::size_t>& drawn_;
    std::unique_ptr<thumbnail::Renderer> renderer_;
};

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The keystrokes again, without thumbnails and then while the workers draw
// models of 20k to 300k triangles; between runs the FLTK thread takes the
// results the workers sent (as the event loop does between keys), timed apart.
void keystrokesWhileThumbnailsAreMade(const std::filesystem::path& folder, double floorD) {
    std::vector<std::string> models;
    for (std::uint32_t triangles : {20000u, 100000u, 300000u}) {
        models.push_back((folder / ("surface" + std::to_string(triangles) + ".stl")).string());
        writeSurfaceStl(models.back(), triangles);
    }
    std::atomic<std::size_t> drawn{0};
    listThumbnails().setMakerFactory([&] { return std::make_unique<DrawingMaker>(models, drawn); });
    const auto noSelection = [] {
        selectedTags.clear();
        type("");
    };
    std::vector<double> deliveries;
    const auto noSelectionAndResults = [&] {
        noSelection();
        const auto start = std::chrono::steady_clock::now();
        Fl::check();
        deliveries.push_back(msSince(start));
    };

    const double offD = medianMs(noSelection, [] { type("d"); });
    const double offEmptied = medianMs([] { type("d"); }, [] { type(""); });
    listThumbnails().enable(true, allFiles);
    const auto waited = std::chrono::steady_clock::now();
    while (drawn < 2 * kThumbnailWorkers && msSince(waited) < 30000) Fl::wait(0.01);
    if (drawn < 2 * kThumbnailWorkers) {
        std::printf("thumbnails: the workers drew nothing in 30 s (no offscreen renderer?)\n");
    } else {
        const std::size_t drawnBefore = drawn;
        const auto start = std::chrono::steady_clock::now();
        const double onD = medianMs(noSelectionAndResults, [] { type("d"); });
        const std::size_t lines = filteredFiles.size();
        const double onEvery = medianMs(noSelectionAndResults, [] { type("."); });
        const double onEmptied = medianMs(
            [&] {
                type("d");
                const auto taken = std::chrono::steady_clock::now();
                Fl::check();
                deliveries.push_back(msSince(taken));
            },
            [] { type(""); });
        std::cout.setstate(std::ios::failbit);
        const double onStart = medianMs([] {}, [] { selectDatabaseCallback(nullptr, nullptr); });
        std::cout.clear();
        const double seconds = msSince(start) / 1000;
        std::printf("thumbnails: %zu workers drew %.1f models a second during the keystrokes below\n",
                    static_cast<std::size_t>(kThumbnailWorkers), (drawn - drawnBefore) / seconds);
        report("File Filter keystroke \"d\", thumbnails off", lines, offD, 8, floorD);
        report("File Filter keystroke \"d\" while thumbnails are made", lines, onD, 16, floorD);
        report("File Filter keystroke \".\" while thumbnails are made", allFiles.size(), onEvery, 16, floorD);
        report("File Filter emptied, thumbnails off", allFiles.size(), offEmptied, 50, floorD);
        report("File Filter emptied while thumbnails are made", allFiles.size(), onEmptied, 50, floorD);
        report("Start: catalogue chosen, thumbnails on (workers restarted)", allFiles.size(), onStart, 200);
        std::sort(deliveries.begin(), deliveries.end());
        std::printf("  results taken between keys: median %.2f ms, slowest %.2f ms\n",
                    deliveries[deliveries.size() / 2], deliveries.back());
    }
    listThumbnails().enable(false, allFiles);
    listThumbnails().shutdown();
    listThumbnails().setMakerFactory({});
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / ("dravenmoss-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    diagnostics::setFolder(folder.string());
    const std::string path = (folder / "bench.db").string();
    const auto built = std::chrono::steady_clock::now();
    if (!buildCatalogue(path)) return 1;
    std::printf("catalogue built by the import in %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - built).count());

    MainWindow window = buildMainWindow(WindowSize{1010, 710});
    window.window->show();
    TestPrompts answers;
    answers.onChooseFile = [&](const FileRequest&) { return std::optional<std::string>(path); };
    const PromptsReplaced answered(answers);
    std::cout.setstate(std::ios::failbit);
    double ms = medianMs([] {}, [] { selectDatabaseCallback(nullptr, nullptr); });
    std::cout.clear();
    std::printf("catalogue: %zu files, %zu tags\n", allFiles.size(),
                allTags.size() ? allTags.size() : tagBrowser->size());
    report("Start: catalogue chosen, to filled lists", allFiles.size(), ms, 200);

    const double floorD = matchingFloorMs("d");
    report("matching floor (\"d\" over every name)", allFiles.size(), floorD, 0);
    const auto noSelection = [] {
        selectedTags.clear();
        type("");
    };
    ms = medianMs(noSelection, [] { type("d"); });
    report("File Filter keystroke \"d\"", filteredFiles.size(), ms, 8, floorD);
    ms = medianMs(noSelection, [] { type("dragon_gear"); });
    report("File Filter keystroke, narrow (\"dragon_gear\")", filteredFiles.size(), ms, 8, floorD);
    ms = medianMs(noSelection, [] { type("."); });
    report("File Filter keystroke, every name (\".\")", filteredFiles.size(), ms, 8, floorD);
    ms = medianMs([] { type("d"); }, [] { type(""); });
    report("File Filter emptied (re-reads the catalogue)", filteredFiles.size(), ms, 50, floorD);

    // "/" is on every path, so it is the broadest tag; "library" too.
    ms = medianMs(noSelection, [] { doubleClickTag("library"); });
    const double broadestClick = ms;
    report("Tag double-click, broadest tag (every file)", filteredFiles.size(), ms, 100);
    ms = medianMs([] {}, [] { databaseCalls->readFilesByTags({"library"}, filteredFiles); });
    report("  of which the query getFilesByTags", filteredFiles.size(), ms, 0);
    ms = medianMs(noSelection, [] { doubleClickTag("collection3"); });
    const double twelfthClick = ms;
    report("Tag double-click, a twelfth of the files", filteredFiles.size(), ms, 100);

    // Three tags, "any" beside "all": the broadest, a twelfth, and a folder
    // below the first set of that twelfth.
    std::vector<std::string> third;
    {
        const std::string first = wideToUtf8(libraryPaths()[3]);
        std::size_t begin = 1;
        for (int piece = 0; piece < 3; ++piece) {
            const std::size_t end = first.find('/', begin);
            third.push_back(first.substr(begin, end - begin));
            begin = end + 1;
        }
    }
    for (const TagMatch match : {TagMatch::Any, TagMatch::All}) {
        session().list.tagMatch = match;
        const char* name = match == TagMatch::All ? "all" : "any";
        ms = medianMs([&] { selectedTags = third; }, [] { filterFilesByTags(); });
        report((std::string("Three tags selected, \"") + name + "\" (" + third[2] + ")").c_str(), filteredFiles.size(),
               ms, 100);
        ms = medianMs([] {},
                      [&] {
                          if (match == TagMatch::All)
                              databaseCalls->readFilesByAllTags(third, filteredFiles);
                          else
                              databaseCalls->readFilesByTags(third, filteredFiles);
                      });
        report("  of which the query", filteredFiles.size(), ms, 0);
    }
    session().list.tagMatch = TagMatch::Any;

    // Sorted names and folders in the filter: the sort is paid when a list is
    // read (the emptied filter), the folders on every keystroke.
    session().list.sortFiles = true;
    ms = medianMs([] { type("d"); }, [] { type(""); });
    report("File Filter emptied, files sorted by name", filteredFiles.size(), ms, 50, floorD);
    ms = medianMs(noSelection, [] { type("d"); });
    report("File Filter keystroke \"d\", files sorted by name", filteredFiles.size(), ms, 8, floorD);
    session().list.filterFolders = true;
    ms = medianMs(noSelection, [] { type("dragon_gear"); });
    report("File Filter keystroke, narrow, folders matched too", filteredFiles.size(), ms, 8, floorD);
    ms = medianMs(noSelection, [] { type("d"); });
    report("File Filter keystroke \"d\", folders matched too", filteredFiles.size(), ms, 8, floorD);
    session().list.sortFiles = session().list.filterFolders = false;
    selectedTags.clear();
    type("");
    // The same questions from a script: dravenmoss-cli started, the catalogue
    // opened, the tag's files printed (piped), the process ended. Its target
    // is the window's answer plus what starting a process and opening the
    // catalogue take (100 ms), so a slower query shows in both.
    const auto cliFilesByTag = [&](const char* tag) {
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run)
            times.push_back(programMs({DRAVENMOSS_CLI, "--catalogue", path, "files", "--tag", tag}, folder.string()));
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    };
    report("dravenmoss-cli files --tag, broadest tag (every file)", allFiles.size(), cliFilesByTag("library"),
           broadestClick + 100);
    report("dravenmoss-cli files --tag, a twelfth of the files", allFiles.size() / 12, cliFilesByTag("collection3"),
           twelfthClick + 100);

    keystrokesWhileThumbnailsAreMade(folder, floorD);

    window.window->hide();
    if (std::getenv("KEEP"))
        std::filesystem::copy_file(path, "/tmp/h6bench.db", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(folder);
    return 0;
}
