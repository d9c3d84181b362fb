// Scan benchmark: the walk alone and the whole "File/Run File Loader" import,
// with and without its progress window, on generated trees of 100,000 and
// 670,000 files (15% models, in 300 and 2,000 folders 3 to 8 levels deep),
// each timed beside `find DIR -type f` in the same run, with the growth of the
// import's ratio to find from the small tree to the large one. Run it with a
// display (scripts/xrun.sh --): the import refills the main window's lists.
// With DRAVENMOSS_BENCH_TREES set to a folder, the trees are made there once
// and kept, so repeated runs (and a profiler) skip the generation.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Menu_Bar.H>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "tests/PromptsSupport.h"
#include "ui/AppState.h"
#include "app/MainWindow.h"
#include "catalogue/DatabaseCalls.h"
#include "platform/Platform.h"
#include "scan/FileIterator.h"
#include "scan/ImportWatcher.h"
#include "app/RunFileLoader.h"
#include "app/WindowPrompts.h"
#include "core/DiagnosticFiles.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

struct TreeShape {
    int stl = 0, upperStl = 0, obj = 0, other = 0, deepest = 0;
};

// Folders in chains 3 to 8 levels deep, some branching off the upper levels
// of earlier chains; files spread over all of them at random.
TreeShape generateTree(const fs::path& top, int fileCount, int folderCount) {
    std::mt19937 random(20261220);
    struct Folder {
        fs::path path;
        int depth;
    };
    std::vector<Folder> folders;
    std::vector<Folder> branchPoints{{top, 0}};
    while (static_cast<int>(folders.size()) < folderCount) {
        const Folder start = branchPoints[random() % branchPoints.size()];
        const int depth = 3 + static_cast<int>(random() % 6);
        Folder current = start;
        while (current.depth < depth && static_cast<int>(folders.size()) < folderCount) {
            current = {current.path / ("folder " + std::to_string(folders.size()) + " Models"), current.depth + 1};
            folders.push_back(current);
            if (current.depth <= 2) branchPoints.push_back(current);
        }
    }
    TreeShape shape;
    for (const Folder& folder : folders) {
        fs::create_directories(folder.path);
        shape.deepest = std::max(shape.deepest, folder.depth);
    }
    static const char* otherExtensions[] = {".txt", ".png", ".jpg", ".pdf", ".zip", ".3mf", ".gcode", ".md"};
    for (int i = 0; i < fileCount; ++i) {
        const int roll = static_cast<int>(random() % 100);
        std::string extension;
        if (roll < 10) {
            const bool upper = random() % 10 == 0;
            extension = upper ? ".STL" : ".stl";
            ++(upper ? shape.upperStl : shape.stl);
        } else if (roll < 15) {
            extension = ".obj";
            ++shape.obj;
        } else {
            extension = otherExtensions[random() % 8];
            ++shape.other;
        }
        const fs::path& folder = folders[random() % folders.size()].path;
        std::ofstream(folder / ("part_" + std::to_string(i) + "_printable" + extension));
    }
    return shape;
}

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Handles what the window system still sends and draws what is damaged, the
// render pane's last tick included: a redraw left pending would otherwise be
// paid inside the next run's first round of event handling (by a run with the
// window only, as one without handles no events).
void settle() {
    for (int round = 0; round < 3; ++round) {
        Fl::flush();
        Fl::wait(0.02);
    }
    Fl::flush();
}

double timeFind(const fs::path& top) {
    const std::string command = "find '" + top.string() + "' -type f > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::cerr << "find failed" << std::endl;
    return milliseconds(Clock::now() - start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Sends std::cout (and std::cerr) elsewhere while it lives, as the console
// lines are not what is measured; the error text is kept to be shown.
class QuietConsole {
public:
    QuietConsole() : out_(std::cout.rdbuf(sink_.rdbuf())), err_(std::cerr.rdbuf(errors_.rdbuf())) {}
    ~QuietConsole() {
        std::cout.rdbuf(out_);
        std::cerr.rdbuf(err_);
    }
    std::string errors() const { return errors_.str(); }

private:
    std::ofstream sink_{"/dev/null"};
    std::ostringstream errors_;
    std::streambuf* out_;
    std::streambuf* err_;
};

struct TreeFigures {
    double findMs, importMs, watchedMs;
};

// One tree: generated, walked and imported beside find; the tree is removed after.
TreeFigures measureTree(const fs::path& work, const fs::path& trees, int files, int folders) {
    const bool keep = !trees.empty();
    const fs::path top = (keep ? trees : work) / ("library" + std::to_string(files));
    const fs::path made = top.string() + ".made";
    if (!keep || !fs::exists(made)) {
        fs::remove_all(top);
        fs::create_directories(top);
        const auto generationStart = Clock::now();
        const TreeShape shape = generateTree(top, files, folders);
        std::cout << "\ntree: " << files << " files (" << shape.stl << " .stl, " << shape.upperStl << " .STL, "
                  << shape.obj << " .obj, " << shape.other << " others) in " << folders << " folders, deepest "
                  << shape.deepest << " levels; generated in " << milliseconds(Clock::now() - generationStart) << " ms"
                  << std::endl;
        if (keep) std::ofstream{made};
    } else {
        std::cout << "\ntree: " << files << " files in " << folders << " folders, kept in " << top.string()
                  << std::endl;
    }

    // Warm the caches for both sides before anything is measured.
    timeFind(top);
    const std::u16string topWide = platform::utf8ToUtf16(top.string());
    std::size_t found = 0;
    auto walkOnce = [&] {
        std::atomic<std::int32_t> counter{0};
        std::vector<std::u16string> paths;
        const auto start = Clock::now();
        {
            QuietConsole quiet;
            FileIterator().walk(topWide, counter, paths);
        }
        found = paths.size();
        return milliseconds(Clock::now() - start);
    };
    walkOnce();

    constexpr int kRuns = 5;
    std::vector<double> walkTimes, findTimes;
    for (int run = 0; run < kRuns; ++run) {
        walkTimes.push_back(walkOnce());
        findTimes.push_back(timeFind(top));
    }
    const double walk = median(walkTimes), findWalk = median(findTimes);
    std::cout << "walk:   " << walk << " ms (median of " << kRuns << "; " << found
              << " files found)   find: " << findWalk << " ms   walk/find = " << walk / findWalk << std::endl;

    // The whole command through its callback: walk, registration into a fresh
    // catalogue, both lists refilled; with the progress window and without.
    TestPrompts answers;
    answers.onChooseFolder = [&](const std::string&) { return std::optional<std::string>(top.string()); };
    const PromptsReplaced answered(answers);
    const auto withWindow = [] { return WindowPrompts().watchImport(); };
    // Runs with and without the window alternate, so a change of the
    // machine's load weighs on both sides alike; the small tree's runs are
    // short and noisy, so it has more of them.
    const int kImports = files < 200000 ? 11 : 5;
    std::vector<double> importTimes, watchedTimes, importFindTimes, cliTimes;
    std::string errors;
    for (int run = 0; run < 2 * kImports; ++run) {
        const bool watched = run % 2 == 1;
        answers.onWatchImport = watched ? std::function<std::unique_ptr<ImportWatcher>()>(withWindow) : nullptr;
        const std::string catalogue = (work / ("catalogue" + std::to_string(run) + ".db")).string();
        {
            QuietConsole quiet;
            databaseCalls->openDatabase(catalogue.c_str());
            // The last run's refilled lists (and what its window's closing
            // uncovered) are drawn now, not inside this run's first round of
            // event handling.
            settle();
            const auto start = Clock::now();
            runFileLoaderCallback(nullptr, nullptr);
            (watched ? watchedTimes : importTimes).push_back(milliseconds(Clock::now() - start));
            databaseCalls->closeConnection();
            errors += quiet.errors();
        }
        fs::remove(catalogue);
        // The command line's import of the same tree, piped as a scheduled job
        // runs it, between the window's runs so the load weighs on all alike.
        if (watched) {
            cliTimes.push_back(
                programMs({DRAVENMOSS_CLI, "--catalogue", catalogue, "import", top.string()}, work.string()));
            fs::remove(catalogue);
        }
        importFindTimes.push_back(timeFind(top));
    }
    // What showing and closing the window costs by itself, whatever the import.
    std::vector<double> showTimes;
    for (int run = 0; run < kImports; ++run) {
        settle();
        const auto start = Clock::now();
        withWindow().reset();
        showTimes.push_back(milliseconds(Clock::now() - start));
    }
    // The window's own work in an import, apart from the import's noise: one
    // look per entry of the walk (as many as the tree has files, a little
    // more), and a round of event handling per 40 ms of the import.
    std::vector<double> lookTimes, roundTimes;
    for (int run = 0; run < kImports; ++run) {
        settle();
        const std::unique_ptr<ImportWatcher> watcher = withWindow();
        auto start = Clock::now();
        for (std::int32_t seen = 0; seen < files; ++seen) watcher->keepGoing(ImportWatcher::Phase::Walking, seen, 0);
        lookTimes.push_back(milliseconds(Clock::now() - start));
        constexpr int kRounds = 20;  // a change of phase is shown at once
        start = Clock::now();
        for (int round = 0; round < kRounds; ++round)
            watcher->keepGoing(round % 2 == 0 ? ImportWatcher::Phase::Storing : ImportWatcher::Phase::Walking, files,
                               0);
        roundTimes.push_back(milliseconds(Clock::now() - start) / kRounds);
    }
    // find on a small tree takes some tens of milliseconds, where the load of
    // the machine shows most: every run of it in this tree counts.
    importFindTimes.insert(importFindTimes.end(), findTimes.begin(), findTimes.end());
    const TreeFigures figures{median(importFindTimes), median(importTimes), median(watchedTimes)};
    std::cout << "import: " << figures.importMs << " ms (median of " << kImports << "; " << allFiles.size()
              << " files, " << allTags.size() << " tags catalogued)   find: " << figures.findMs << " ms (median of "
              << importFindTimes.size() << ")   import/find = " << figures.importMs / figures.findMs << " (target <= 4)"
              << std::endl;
    std::cout << "import with the progress window: " << figures.watchedMs
              << " ms   cost of the window = " << 100.0 * (figures.watchedMs - figures.importMs) / figures.importMs
              << "% (target <= 5%); showing and closing it alone: " << median(showTimes)
              << " ms = " << 100.0 * median(showTimes) / figures.importMs << "% of the import" << std::endl;
    const double ownWork = median(lookTimes) + median(roundTimes) * (figures.importMs / 40.0);
    std::cout << "the window's own work: " << files << " looks " << median(lookTimes) << " ms, a round "
              << median(roundTimes) << " ms; for this import " << ownWork
              << " ms = " << 100.0 * ownWork / figures.importMs << "% (target <= 5%)" << std::endl;
    // Each run in its order, to tell a trend from a stray run.
    const auto list = [](const std::vector<double>& times) {
        std::ostringstream text;
        for (const double t : times) text << ' ' << static_cast<long>(t);
        return text.str();
    };
    std::cout << "dravenmoss-cli import (piped, process start to end): " << median(cliTimes)
              << " ms   cli/window = " << median(cliTimes) / figures.importMs << " (target: 1 within noise)"
              << std::endl;
    std::cout << "runs (ms), without the window:" << list(importTimes) << "; with it:" << list(watchedTimes)
              << "; dravenmoss-cli:" << list(cliTimes) << std::endl;
    if (!errors.empty()) std::cout << "error stream during the imports:\n" << errors;
    if (!keep) fs::remove_all(top);
    return figures;
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("dravenmoss-bench-scan-" + std::to_string(::getpid()));
    fs::create_directories(work);
    diagnostics::setFolder(work.string());  // the import's diagnostic files land here
    MainWindow window = buildMainWindow(WindowSize{1010, 710});
    window.window->show();
    databaseSelected = true;

    const char* kept = std::getenv("DRAVENMOSS_BENCH_TREES");
    const fs::path trees = kept != nullptr ? fs::path(kept) : fs::path();
    const TreeFigures small = measureTree(work, trees, 100000, 300);
    const TreeFigures large = measureTree(work, trees, 670000, 2000);
    const double growth = (large.importMs / large.findMs) / (small.importMs / small.findMs);
    std::cout << "\ngrowth 100k -> 670k: import/find " << small.importMs / small.findMs << " -> "
              << large.importMs / large.findMs << ", ratio " << growth << " (target <= 1.2)" << std::endl;

    fs::remove_all(work);
    return 0;
}
