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
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "ui/AppState.h"
#include "app/MainWindow.h"
#include "app/SelectDatabase.h"
#include "catalogue/DatabaseCalls.h"
#include "core/DiagnosticFiles.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "ui/FileList.h"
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
    setDatabaseChooser([&](Fl_Native_File_Chooser&, std::string& chosen) {
        chosen = path;
        return 0;
    });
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
    report("Tag double-click, broadest tag (every file)", filteredFiles.size(), ms, 100);
    ms = medianMs([] {}, [] { databaseCalls->readFilesByTags({"library"}, filteredFiles); });
    report("  of which the query getFilesByTags", filteredFiles.size(), ms, 0);
    ms = medianMs(noSelection, [] { doubleClickTag("collection3"); });
    report("Tag double-click, a twelfth of the files", filteredFiles.size(), ms, 100);

    window.window->hide();
    if (std::getenv("KEEP"))
        std::filesystem::copy_file(path, "/tmp/h6bench.db", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove_all(folder);
    return 0;
}
