// Properties facts benchmark: the facts the window shows of a 1M-triangle model
// (readModelFacts: the pane's own read, the extent, the counts with distinct
// positions, an OBJ's files) beside two floors on the same generated file: the bare
// read of its bytes, and the pane's read alone (readModel). Each measurement runs in
// its own child process so that its peak memory is its own. Needs no display.
//
//   build/bench_properties_facts [repeats]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/ChildProcess.h"
#include "bench/GeneratedModels.h"
#include "platform/Platform.h"
#include "viewer/ModelFacts.h"
#include "viewer/ModelReading.h"

namespace {

double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;  // kilobytes on Linux
}

struct Result {
    double seconds = 0;
    double peakMiB = 0;            // peak growth of the resident set
    unsigned long long count = 0;  // what the measurement read, so it cannot be left out
};

template <typename Work>
Result measured(Work work) {
    Result result;
    const double before = peakResidentMiB();
    const auto start = std::chrono::steady_clock::now();
    result.count = work();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    result.peakMiB = peakResidentMiB() - before;
    return result;
}

Result fileBytes(const std::string& path) {
    return measured([&] {
        platform::ReadableFile opened = platform::openRegularFile(path);
        std::vector<char> bytes(platform::fileSize(path).value_or(0));
        return static_cast<unsigned long long>(std::fread(bytes.data(), 1, bytes.size(), opened.file.get()));
    });
}

Result paneRead(const std::string& path) {
    return measured([&] {
        const ModelReadResult read = readModel(path);
        if (!read.failure.empty()) std::exit(2);
        unsigned long long vertices = read.direct ? read.direct->vertices.size() : 0;
        for (const ModelReadResult::Piece& piece : read.pieces) vertices += piece.geometry.vertices.size();
        return vertices;
    });
}

Result facts(const std::string& path) {
    return measured([&] {
        const ModelFacts facts = readModelFacts(path);
        if (!facts.failure.empty()) std::exit(2);
        return static_cast<unsigned long long>(facts.vertices);
    });
}

// Runs one measurement in a child process and reads its result back through a pipe.
Result inChild(Result (*measure)(const std::string&), const std::string& path) {
    return inChildProcess([&] { return measure(path); }, path);
}

// The run with the median time of `repeats`.
Result median(Result (*measure)(const std::string&), const std::string& path, int repeats) {
    std::vector<Result> runs;
    for (int i = 0; i < repeats; ++i) runs.push_back(inChild(measure, path));
    std::sort(runs.begin(), runs.end(), [](const Result& a, const Result& b) { return a.seconds < b.seconds; });
    return runs[runs.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const auto folder = std::filesystem::temp_directory_path() / ("dravenmoss-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    struct Case {
        const char* name;
        const char* file;
        void (*write)(const std::string&, std::uint32_t);
    };
    const Case cases[] = {{"binary STL, 1M", "surface1m.stl", writeStl}, {"OBJ, 1M", "surface1m.obj", writeObj}};

    std::printf("%-15s %8s %7s %7s %7s %7s %8s %8s %8s %9s %4s\n", "file", "file MiB", "bytes s", "read s", "facts s",
                "ratio", "bytes pk", "read pk", "facts pk", "vertices", "ok");
    bool withinTarget = true;
    for (const Case& c : cases) {
        const std::string path = (folder / c.file).string();
        c.write(path, 1000000);
        const double fileMiB = platform::fileSize(path).value_or(0) / (1024.0 * 1024.0);
        const Result bytes = median(fileBytes, path, repeats);
        const Result read = median(paneRead, path, repeats);
        const Result fact = median(facts, path, repeats);
        const double ratio = fact.seconds / read.seconds;
        // Targets: the facts within 2.5x the pane's read of the same file (counting the
        // distinct positions of three million corners is most of what they add to the
        // direct STL read), and their peak within the read's peak plus one copy of the
        // positions (12 bytes each).
        const double positionsMiB = 3.0 * 1000000 * 12 / (1024.0 * 1024.0);
        const bool ok = ratio <= 2.5 && fact.peakMiB <= read.peakMiB + positionsMiB;
        withinTarget = withinTarget && ok;
        std::printf("%-15s %8.1f %7.3f %7.3f %7.3f %6.2fx %8.1f %8.1f %8.1f %9llu %4s\n", c.name, fileMiB,
                    bytes.seconds, read.seconds, fact.seconds, ratio, bytes.peakMiB, read.peakMiB, fact.peakMiB,
                    fact.count, ok ? "yes" : "NO");
        std::filesystem::remove(path);
    }
    std::printf(
        "bytes = the file read into memory; read = the pane's read (readModel) without GL; facts = what\n"
        "Properties shows (readModelFacts); ratio = facts / read; pk = peak growth of the resident set (MiB)\n");
    std::printf("targets: %s\n", withinTarget ? "met" : "NOT all met");
    std::filesystem::remove_all(folder);
    return 0;
}
