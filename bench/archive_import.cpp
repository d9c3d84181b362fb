// Archive import benchmark: a tree of 10,000 zip files holding 5 binary STLs
// each (and nothing else), imported with [Library] archives = zip, beside its
// floor measured in the same run: listing those 10,000 directories with
// libarchive alone, plus today's import of the same 50,000 models loose.
// Each figure is the median of three runs into a fresh catalogue.
#include <archive.h>
#include <archive_entry.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ZipWriting.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/ModelExtensions.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"
#include "core/TextConversion.h"
#include "scan/RunSTLGrab.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kArchives = 10000;
constexpr int kModelsEach = 5;
constexpr int kFolders = 100;

std::string smallStl(int seed) {
    std::string bytes(84 + 50, '\0');
    bytes[0] = static_cast<char>(seed);
    bytes[80] = 1;  // one triangle
    return bytes;
}

// The same 50,000 models, once in 10,000 archives and once loose in 10,000 folders.
void generate(const fs::path& zipped, const fs::path& loose) {
    for (int a = 0; a < kArchives; ++a) {
        const std::string folder = "f" + std::to_string(a % kFolders);
        const std::string name = "model" + std::to_string(a);
        std::vector<std::pair<std::string, std::string>> entries;
        for (int m = 0; m < kModelsEach; ++m)
            entries.emplace_back("parts/part" + std::to_string(m) + ".stl", smallStl(m));
        fs::create_directories(zipped / folder);
        writeDeflatedZip((zipped / folder / (name + ".zip")).string(), entries);
        fs::create_directories(loose / folder / name / "parts");
        for (const auto& [member, data] : entries)
            std::ofstream(loose / folder / name / member, std::ios::binary) << data;
    }
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double importInto(const fs::path& top, const fs::path& catalogue) {
    fs::remove(catalogue);
    DatabaseCalls calls;
    calls.openDatabase(catalogue.c_str());
    std::atomic<std::int32_t> counter{0};
    const Clock::time_point start = Clock::now();
    RunSTLGrab().run(utf8ToWide(top.string()), calls, counter);
    return millisecondsSince(start);
}

// Every archive's directory read by libarchive alone: the reading no import can skip.
double listDirectories(const fs::path& top) {
    const Clock::time_point start = Clock::now();
    std::size_t entries = 0;
    for (const auto& file : fs::recursive_directory_iterator(top)) {
        if (!file.is_regular_file()) continue;
        archive* reading = archive_read_new();
        archive_read_support_format_zip_seekable(reading);
        if (archive_read_open_filename(reading, file.path().c_str(), 1 << 16) == ARCHIVE_OK) {
            archive_entry* entry = nullptr;
            while (archive_read_next_header(reading, &entry) == ARCHIVE_OK) ++entries;
        }
        archive_read_free(reading);
    }
    if (entries != std::size_t{kArchives} * kModelsEach) std::fprintf(stderr, "listed %zu entries\n", entries);
    return millisecondsSince(start);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("dravenmoss-bench-archives-" + std::to_string(::getpid()));
    fs::create_directories(work);
    diagnostics::setFolder(work.string());
    generate(work / "zipped", work / "loose");
    // The import's console lines are not what is measured.
    console::setOutLines(console::OutLines::Heard);
    std::vector<double> archived, listing, loose;
    for (int run = 0; run < 3; ++run) {
        setArchiveKinds({u".zip"});
        archived.push_back(importInto(work / "zipped", work / "archived.db"));
        listing.push_back(listDirectories(work / "zipped"));
        setArchiveKinds({});
        loose.push_back(importInto(work / "loose", work / "loose.db"));
    }
    const double floor = median(listing) + median(loose);
    std::printf("import of %d archives x %d models: %.0f ms\n", kArchives, kModelsEach, median(archived));
    std::printf("floor: listing their directories %.0f ms + import of %d loose models %.0f ms = %.0f ms\n",
                median(listing), kArchives * kModelsEach, median(loose), floor);
    std::printf("ratio to the floor: %.2f (target <= 1.5)\n", median(archived) / floor);
    fs::remove_all(work);
    return 0;
}
