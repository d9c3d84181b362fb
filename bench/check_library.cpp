// Library check benchmark: "File/Check Library"'s work (reading every
// catalogued file with its key and looking at each on the disk) on a catalogue
// of 100,000 files, timed beside `find DIR -type f` on the same tree in the
// same run. Some files are removed and some replaced by folders first, and
// the files of one top folder ("nas", a fifth of them) vanish with it, its
// empty mount point left, as an unmounted share leaves it; so the check has
// something to find and one absent folder to name. No window is needed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/CheckLibrary.h"
#include "catalogue/DatabaseCalls.h"
#include "core/DiagnosticFiles.h"
#include "core/TextConversion.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kFiles = 100000;
constexpr int kFolders = 300;
constexpr int kRemoved = 1000;
constexpr int kReplaced = 100;
constexpr int kShareFolders = 60;  // the first folders lie on the share
constexpr int kRounds = 3;

double milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// 300 folders three levels deep, the files spread over them evenly.
std::vector<fs::path> generateTree(const fs::path& top) {
    std::vector<fs::path> files;
    for (int f = 0; f < kFolders; ++f) {
        const fs::path shelf = f < kShareFolders ? top / "nas" : top / ("shelf " + std::to_string(f % 10));
        const fs::path folder = shelf / ("box " + std::to_string(f % 30)) / ("models " + std::to_string(f));
        fs::create_directories(folder);
        for (int i = f; i < kFiles; i += kFolders) {
            files.push_back(folder / ("part_" + std::to_string(i) + ".stl"));
            std::ofstream(files.back()) << "solid x\n";
        }
    }
    return files;
}

double timeFind(const fs::path& top) {
    const std::string command = "find '" + top.string() + "' -type f > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::cerr << "find failed" << std::endl;
    return milliseconds(Clock::now() - start);
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("dravenmoss-bench-check-" + std::to_string(::getpid()));
    fs::remove_all(work);
    fs::create_directories(work);
    diagnostics::setFolder(work.string());
    const fs::path top = work / "library";
    std::vector<fs::path> files = generateTree(top);

    DatabaseCalls calls;
    if (calls.openDatabase((work / "bench.db").string().c_str()) != 0) return 1;
    std::vector<std::u16string> paths;
    for (const auto& file : files) paths.push_back(utf8ToWide(file.string()));
    if (calls.importFiles(std::move(paths)) != 0) return 1;

    // Removed and replaced files are taken from outside the share.
    const std::string share = (top / "nas").string() + "/";
    std::size_t shared = 0;
    for (const fs::path& file : files) shared += file.string().rfind(share, 0) == 0 ? 1 : 0;
    for (std::size_t i = 0, changed = 0; changed < kRemoved + kReplaced && i < files.size();
         i += kFiles / (kRemoved + kReplaced + 300)) {
        const fs::path& file = files[i];
        if (file.string().rfind(share, 0) == 0) continue;
        fs::remove(file);
        if (changed < kReplaced) fs::create_directory(file);
        ++changed;
    }
    fs::rename(top / "nas", work / "nas-away");
    fs::create_directory(top / "nas");

    double check = 1e9, find = 1e9, read = 1e9;
    LibraryCheck found;
    for (int round = 0; round < kRounds; ++round) {
        find = std::min(find, timeFind(top));
        const auto start = Clock::now();
        const auto catalogued = calls.getCataloguedFiles();
        if (!catalogued) return 1;
        read = std::min(read, milliseconds(Clock::now() - start));
        found = checkLibrary(*catalogued);
        check = std::min(check, milliseconds(Clock::now() - start));
    }
    std::cout << "Check Library: " << check << " ms (" << found.checked << " files checked, " << found.missing.size()
              << " missing, " << found.unchecked.size() << " could not be checked; reading the catalogue " << read
              << " ms)   find: " << find << " ms   check/find = " << check / find << " (target <= 2)" << std::endl;
    for (const AbsentFolder& absent : found.absentFolders) std::cout << "  " << absentFolderText(absent) << std::endl;
    calls.closeConnection();
    fs::remove_all(work);
    const bool shareNamed = found.absentFolders.size() == 1 &&
                            found.absentFolders[0].folder == (top / "nas").string() &&
                            found.absentFolders[0].files == shared;
    return found.missing.size() == kRemoved + kReplaced + shared && shareNamed ? 0 : 1;
}
