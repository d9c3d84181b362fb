// Fingerprint benchmark: 100,000 catalogued files (99% of 1 to 16 KiB, 1% of
// 256 KiB to 1 MiB, so both the whole-file and the sampled read are in it),
// fingerprinted the first time and then only checked, beside two floors
// measured in the same run with a warm cache: reading the same sampled bytes
// with the same threads (first time, target <= 1.5x) and `find` on the tree
// (checked, target <= 4x).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include "catalogue/DatabaseCalls.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "scan/CatalogueFingerprints.h"
#include "scan/DuplicateFinder.h"
#include "scan/FileHashing.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> generateFiles(const fs::path& top, int count) {
    std::mt19937 random(20261221);
    std::vector<std::string> paths;
    std::string content;
    for (int i = 0; i < count; ++i) {
        const fs::path folder = top / ("d" + std::to_string(i % 300)) / ("e" + std::to_string(i % 7));
        if (i < 2100) fs::create_directories(folder);
        const bool large = random() % 100 == 0;
        const std::size_t size = large ? 256 * 1024 + random() % (768 * 1024) : 1024 + random() % (15 * 1024);
        content.resize(size);
        for (std::size_t at = 0; at < size; at += 8) content[at] = static_cast<char>(random());
        const fs::path path = folder / ("model" + std::to_string(i) + ".stl");
        std::ofstream(path, std::ios::binary).write(content.data(), static_cast<std::streamsize>(size));
        paths.push_back(path.string());
    }
    return paths;
}

// The sampled bytes alone, with the same threads: open, size, the reads the
// fingerprint makes, close.
double readSamplesMs(const std::vector<std::string>& paths, int threads) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> bytes{0};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            // At the workers' priority, so the floor shares their standing on a busy machine.
            platform::lowerThreadPriority();
            std::vector<unsigned char> buffer(3 * kFingerprintSampleBytes);
            for (std::size_t at; (at = next++) < paths.size();) {
                std::FILE* file = std::fopen(paths[at].c_str(), "rb");
                if (file == nullptr) continue;
                const auto stamp = platform::stampOf(file);
                const std::uint64_t size = stamp ? stamp->size : 0;
                std::size_t got = 0;
                if (size <= 3 * kFingerprintSampleBytes) {
                    got = platform::readAt(file, 0, buffer.data(), size);
                } else {
                    for (const std::uint64_t offset :
                         {std::uint64_t{0}, size / 2 - kFingerprintSampleBytes / 2, size - kFingerprintSampleBytes})
                        got += platform::readAt(file, offset, buffer.data(), kFingerprintSampleBytes);
                }
                bytes += got;
                std::fclose(file);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    return millisecondsSince(start);
}

// The whole path: the catalogue read, the workers, the store's writes.
double fingerprintMs(CatalogueFingerprints& fingerprints, DatabaseCalls& calls, double* startMs = nullptr) {
    const auto start = Clock::now();
    fingerprints.start(calls.store());
    if (startMs != nullptr) *startMs = millisecondsSince(start);
    while (fingerprints.running()) {
        fingerprints.poll(calls.store());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fingerprints.poll(calls.store());
    return millisecondsSince(start);
}

double findMs(const fs::path& top) {
    const auto start = Clock::now();
    const std::string command = "find '" + top.string() + "' -type f > /dev/null";
    if (std::system(command.c_str()) != 0) std::cerr << "find failed" << std::endl;
    return millisecondsSince(start);
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    const fs::path work = fs::temp_directory_path() / ("dravenmoss-bench-fingerprints-" + std::to_string(getpid()));
    fs::create_directories(work);
    diagnostics::setFolder(work.string());
    const int count = 100000;
    std::cout << "generating " << count << " files..." << std::endl;
    const std::vector<std::string> paths = generateFiles(work / "tree", count);
    std::uint64_t totalBytes = 0;
    for (const auto& path : paths) totalBytes += fs::file_size(path);

    DatabaseCalls calls;
    {
        std::vector<std::u16string> wide;
        for (const auto& path : paths) wide.push_back(utf8ToWide(path));
        // The import's per-file lines would dwarf the figures.
        console::Listening quiet([](console::Stream, const std::string&) {});
        if (calls.openDatabase((work / "bench.db").string().c_str()) != 0 || calls.importFiles(std::move(wide)) != 0) {
            std::cerr << "catalogue failed" << std::endl;
            return 2;
        }
    }
    // Warm: every file read once, so every figure below comes from the cache.
    readSamplesMs(paths, kFingerprintWorkers);
    findMs(work / "tree");

    std::vector<double> floors, firsts, checks, finds, starts;
    for (int round = 0; round < 3; ++round) {
        floors.push_back(readSamplesMs(paths, kFingerprintWorkers));
        // A fresh table each round, so each first time is one.
        sqlite3_exec(static_cast<SqliteStore&>(calls.store()).handle(), "DELETE FROM FileFingerprints", nullptr,
                     nullptr, nullptr);
        CatalogueFingerprints fingerprints;
        double startMs = 0;
        firsts.push_back(fingerprintMs(fingerprints, calls, &startMs));
        starts.push_back(startMs);
        checks.push_back(fingerprintMs(fingerprints, calls));
        finds.push_back(findMs(work / "tree"));
        if (fingerprints.book().size() != paths.size()) {
            std::cerr << "fingerprinted " << fingerprints.book().size() << " of " << paths.size() << std::endl;
            return 2;
        }
    }
    // Find Duplicates over the fingerprints: every file distinct, and every
    // file a copy of one (the fingerprints made alike, so each is read whole).
    CatalogueFingerprints fingerprints;
    fingerprintMs(fingerprints, calls);
    const auto files = calls.getCataloguedFiles();
    auto start = Clock::now();
    const DuplicateSearch distinct = findDuplicates(*files, fingerprints.book().all());
    const double distinctMs = millisecondsSince(start);
    std::unordered_map<long long, Fingerprint> alike = fingerprints.book().all();
    const Fingerprint one{1024, 0, {1, 2}};
    for (auto& [uid, fingerprint] : alike) fingerprint = one;
    start = Clock::now();
    const DuplicateSearch copies = findDuplicates(*files, alike);
    const double copiesMs = millisecondsSince(start);

    const double floor = medianOf(floors), first = medianOf(firsts), check = medianOf(checks), find = medianOf(finds);
    std::cout << count << " files, " << totalBytes / (1024 * 1024) << " MiB, " << kFingerprintWorkers
              << " threads, median of 3, warm cache\n"
              << "  sampled bytes read (floor): " << floor << " ms\n"
              << "  fingerprinted first time:   " << first << " ms   first/floor = " << first / floor
              << " (target <= 1.5), of which reading the catalogue " << medianOf(starts) << " ms\n"
              << "  find -type f:               " << find << " ms\n"
              << "  checked only:               " << check << " ms   checked/find = " << check / find
              << " (target <= 4)\n"
              << "  Find Duplicates, all distinct: " << distinctMs << " ms (" << distinct.groups.size() << " groups)\n"
              << "  Find Duplicates, one group of " << (copies.groups.empty() ? 0 : copies.groups[0].copies.size())
              << " copies (small files, no whole read): " << copiesMs << " ms" << std::endl;
    fs::remove_all(work);
    return 0;
}
