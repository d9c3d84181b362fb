// Thumbnail benchmark: thumbnails made per second (read, offscreen draw, PNG
// written into a fresh cache) for binary STL models of 10k, 100k and 1M
// triangles, one renderer per thread on every core, and the time to thumbnail
// the journey's corpus (tests/e2e/make_fixture.py). The floor beside each is
// the bare read of the same files (readModel on as many threads) in the same
// run. Needs no display.
//
//   build/bench_thumbnails [SOURCE_DIR [THREADS]]   (THREADS: all cores unless given)
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "thumbnail/Thumbnails.h"
#include "viewer/ModelReading.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The peak belongs to the whole process and never falls, so the one figure main prints last covers
// the sphere models and the corpus together.
double peakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A closed sphere of about `triangles` triangles in latitude bands, radius 50.
void writeSphereStl(const std::string& path, std::uint32_t triangles) {
    // The grid has bands x bands cells of two triangles each, so bands is the root of half the
    // target, rounded down. For 10,000 that is 70 bands and 9,800 triangles: the file may hold
    // somewhat fewer than asked.
    const auto bands = static_cast<std::uint32_t>(std::max(2.0, std::sqrt(triangles / 2.0)));
    std::vector<float> record;
    std::uint32_t count = 0;
    std::ofstream out(path, std::ios::binary);
    out.write(std::string(80, ' ').data(), 80);
    // Holds the place of the triangle count with a zero; the true number is written over it once
    // known.
    out.write(reinterpret_cast<const char*>(&count), 4);
    // Latitude n gives the far pole and longitude n comes round to longitude 0, which closes the
    // sphere. At the poles two corners of a cell practically coincide, so one of its triangles has
    // next to no area but is still written and counted.
    auto corner = [](std::uint32_t lat, std::uint32_t lon, std::uint32_t n) {
        const double theta = M_PI * lat / n, phi = 2 * M_PI * lon / n;
        return std::array<float, 3>{{float(50 * std::sin(theta) * std::cos(phi)),
                                     float(50 * std::sin(theta) * std::sin(phi)), float(50 * std::cos(theta))}};
    };
    for (std::uint32_t lat = 0; lat < bands && count < triangles; ++lat) {
        for (std::uint32_t lon = 0; lon < bands && count < triangles; ++lon) {
            const auto a = corner(lat, lon, bands), b = corner(lat + 1, lon, bands),
                       c = corner(lat + 1, lon + 1, bands), d = corner(lat, lon + 1, bands);
            using Corner = std::array<float, 3>;
            // Both halves share the diagonal from a to c and run counterclockwise seen from
            // outside, in agreement with the outward normal.
            const std::array<std::array<Corner, 3>, 2> pair = {{{a, b, c}, {a, c, d}}};
            for (const auto& tri : pair) {
                // The loops test the count only between cells, so this stops in the middle of one.
                // Asked for 5 triangles, the minimum of 2 bands offers 8, and the third cell gives
                // only its first.
                if (count == triangles) break;
                // The sum over three corners divided by 3 is the triangle's centre, and divided by
                // the radius 50 a vector of about unit length; hence 150. It points outward
                // because the sphere is centred on the origin.
                const float normal[3] = {(tri[0][0] + tri[1][0] + tri[2][0]) / 150,
                                         (tri[0][1] + tri[1][1] + tri[2][1]) / 150,
                                         (tri[0][2] + tri[1][2] + tri[2][2]) / 150};
                // Each record is 50 bytes: 12 for the normal, 36 for the corners and 2 for the
                // attribute field. Writing them piece by piece keeps struct padding out.
                out.write(reinterpret_cast<const char*>(normal), 12);
                for (const auto& p : tri) out.write(reinterpret_cast<const char*>(p.data()), 12);
                out.write("\0\0", 2);
                ++count;
            }
        }
    }
    // The count sits right behind the 80-byte header.
    out.seekp(80);
    out.write(reinterpret_cast<const char*>(&count), 4);
}

// Runs work(index) for every index on `threads` threads, each with its own
// state made by `start` on that thread; seconds taken.
template <typename Start, typename Work>
double onThreads(std::size_t jobs, unsigned threads, Start start, Work work) {
    // The next index to hand out, shared by the threads, so a thread with quick jobs simply takes
    // more of them.
    std::atomic<std::size_t> next{0};
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            // Made before the thread reports ready, so the setup is not timed. It is destroyed on
            // the same thread before the join, so its teardown is.
            auto state = start();
            ++ready;
            while (!go.load()) std::this_thread::yield();
            // fetch_add returns the value before the addition, so no two threads get the same
            // index. Each thread overshoots once at its end: 10 jobs on 3 threads leave next at
            // 13.
            for (std::size_t job; (job = next.fetch_add(1)) < jobs;) work(state, job);
        });
    }
    while (ready.load() < threads) std::this_thread::yield();
    // Read before the gate opens, so no work can start ahead of the clock.
    const auto begin = Clock::now();
    go = true;
    for (std::thread& thread : pool) thread.join();
    return std::chrono::duration<double>(Clock::now() - begin).count();
}

struct Measured {
    double thumbnailSeconds = 0;
    double readSeconds = 0;
    std::size_t failed = 0;
};

// Thumbnails every file into an empty cache, then reads every file bare.
Measured measure(const std::vector<std::string>& files, unsigned threads, const std::string& cache) {
    Measured result;
    // Both callers in main pass the same cache folder; without this, thumbnails left by the
    // previous call could be met again.
    fs::remove_all(cache);
    std::atomic<std::size_t> failed{0};
    result.thumbnailSeconds = onThreads(
        files.size(), threads,
        [] {
            std::string error;
            auto renderer = thumbnail::Renderer::create(error);
            if (!renderer) {
                // Ends the whole process from the worker thread, as the work below dereferences
                // the renderer.
                std::cerr << "no renderer: " << error << "\n";
                std::exit(1);
            }
            return renderer;
        },
        [&](std::unique_ptr<thumbnail::Renderer>& renderer, std::size_t job) {
            const auto made = thumbnail::makeThumbnail(*renderer, files[job], thumbnail::Size::Normal, cache);
            // Counted atomically, as several threads may fail at once; a failed file still counts
            // in the time.
            if (made.outcome != thumbnail::Outcome::Made) ++failed;
        });
    result.failed = failed;
    // Reads are quick: each file is read several times for a steady figure.
    constexpr std::size_t readRounds = 5;
    // onThreads wants a state for each thread, so the reads pass an unused 0. The division turns
    // five rounds into the time of one.
    result.readSeconds = onThreads(
                             files.size() * readRounds, threads, [] { return 0; },
                             [&](int&, std::size_t job) {
                                 // The remainder walks the list once per round: with 2 files there
                                 // are 10 jobs, and job 7 reads file 1. An empty list gives no
                                 // jobs, so the division by zero is not reached.
                                 const ModelReadResult read = readModel(files[job % files.size()]);
                                 if (!read.failure.empty()) std::cerr << read.failure << "\n";
                             }) /
                         readRounds;
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string source = argc > 1 ? argv[1] : DRAVENMOSS_SOURCE_DIR;
    // At least one thread either way: atoi gives 0 for text that is no number, and
    // hardware_concurrency may return 0 when the count is unknown.
    const unsigned cores =
        argc > 2 ? std::max(1, std::atoi(argv[2])) : std::max(1u, std::thread::hardware_concurrency());
    const fs::path work = fs::temp_directory_path() / ("dravenmoss-bench-thumbnails-" + std::to_string(getpid()));
    fs::create_directories(work);
    std::printf("thumbnails at 128 px on %u threads, one renderer each; floor = bare read on as many threads\n", cores);
    std::printf("%-22s %7s %12s %12s %10s\n", "model", "files", "thumbs/s", "reads/s", "ratio");

    for (const std::uint32_t triangles : {10000u, 100000u, 1000000u}) {
        const std::string model = (work / ("sphere-" + std::to_string(triangles) + ".stl")).string();
        writeSphereStl(model, triangles);
        // Links of one model under names of their own: each is a file to the cache.
        const std::size_t copies = triangles >= 1000000u ? 2 * cores : 6 * cores;
        std::vector<std::string> files;
        for (std::size_t i = 0; i < copies; ++i) {
            const fs::path link = work / ("copy-" + std::to_string(triangles) + "-" + std::to_string(i) + ".stl");
            // A hard link needs the same file system, which the shared work folder gives, and adds
            // no second copy of the data.
            fs::create_hard_link(model, link);
            files.push_back(link.string());
        }
        const Measured m = measure(files, cores, (work / "cache").string());
        // The ratio printed is reads over thumbnails: 100 reads/s beside 20 thumbs/s shows as
        // 5.00x, the cost of a thumbnail in bare reads.
        const double thumbs = files.size() / m.thumbnailSeconds, reads = files.size() / m.readSeconds;
        std::printf("%-22s %7zu %12.1f %12.1f %9.2fx%s\n", (std::to_string(triangles) + " triangles").c_str(),
                    files.size(), thumbs, reads, reads / thumbs, m.failed ? "  (some failed)" : "");
        for (const std::string& file : files) fs::remove(file);
    }

    const fs::path corpus = work / "corpus";
    // The single quotes keep paths with spaces whole in the shell.
    const std::string generate = "python3 '" + source + "/tests/e2e/make_fixture.py' '" + corpus.string() + "'";
    if (std::system(generate.c_str()) != 0) {
        std::cerr << "cannot generate the journey's corpus with " << generate << "\n";
        return 1;
    }
    std::vector<std::string> models;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".stl" || extension == ".obj" || extension == ".ply" ||
                                        extension == ".3mf" || extension == ".STL" || extension == ".OBJ"))
            models.push_back(entry.path().string());
    }
    // Files that could not be drawn are only reported; they do not change the exit code.
    const Measured m = measure(models, cores, (work / "cache").string());
    std::printf("journey corpus: %zu models thumbnailed in %.3f s (%zu could not be drawn; floor: read in %.3f s)\n",
                models.size(), m.thumbnailSeconds, m.failed, m.readSeconds);
    std::printf("peak resident memory: %.0f MiB\n", peakResidentMiB());
    fs::remove_all(work);
    return 0;
}
