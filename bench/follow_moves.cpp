// Following moves: the import of a 100,000-model tree (300 folders) after 10%
// of its files moved (their folders renamed), into a catalogue whose files
// have fingerprints, beside today's import of the same moved tree (a catalogue
// without fingerprints, so the moved files are added as new).
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include <sqlite3.h>
#include <unistd.h>

#include "catalogue/DatabaseCalls.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"
#include "core/TextConversion.h"
#include "scan/CatalogueFingerprints.h"
#include "scan/RunSTLGrab.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double importMs(DatabaseCalls& calls, const fs::path& top) {
    std::atomic<std::int32_t> processed{0};
    const auto start = Clock::now();
    RunSTLGrab().run(utf8ToWide(top.string()), calls, processed);
    return millisecondsSince(start);
}

void fingerprintAll(DatabaseCalls& calls) {
    CatalogueFingerprints fingerprints;
    fingerprints.start(calls.store());
    while (fingerprints.running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fingerprints.poll(calls.store());
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("dravenmoss-bench-moves-" + std::to_string(getpid()));
    const fs::path tree = work / "tree";
    diagnostics::setFolder(work.string());
    const int count = 100000, folders = 300;
    std::cout << "generating " << count << " files..." << std::endl;
    for (int i = 0; i < count; ++i) {
        const fs::path folder = tree / ("shelf" + std::to_string(i % folders));
        if (i < folders) fs::create_directories(folder);
        std::ofstream(folder / ("model" + std::to_string(i) + ".stl")) << "solid model" << i << "\nendsolid\n";
    }
    // The console's per-file lines of an import would dwarf the figures.
    std::ofstream quiet("/dev/null");
    std::streambuf* out = std::cout.rdbuf(quiet.rdbuf());

    DatabaseCalls following, today;
    following.openDatabase((work / "following.db").string().c_str());
    today.openDatabase((work / "today.db").string().c_str());
    const double first = importMs(following, tree);
    importMs(today, tree);
    fingerprintAll(following);
    // Today's catalogue keeps no fingerprints, as before them.
    sqlite3_exec(static_cast<SqliteStore&>(today.store()).handle(), "DELETE FROM FileFingerprints", nullptr, nullptr,
                 nullptr);
    for (int f = 0; f < folders / 10; ++f)
        fs::rename(tree / ("shelf" + std::to_string(f)), tree / ("moved" + std::to_string(f)));
    const double withMoves = importMs(following, tree);
    const double withoutMoves = importMs(today, tree);
    std::cout.rdbuf(out);
    const auto rows = [](DatabaseCalls& calls) { return calls.getAllFiles().size(); };
    std::cout << count << " files, 10% moved (" << folders / 10 << " of " << folders << " folders renamed)\n"
              << "  first import:                       " << first << " ms\n"
              << "  import after the moves, followed:   " << withMoves << " ms (" << rows(following) << " rows)\n"
              << "  today's import of the same tree:    " << withoutMoves << " ms (" << rows(today)
              << " rows)   followed/today = " << withMoves / withoutMoves << std::endl;
    fs::remove_all(work);
    return 0;
}
