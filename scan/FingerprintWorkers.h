// The fingerprints of a catalogue's files, made in the background by a few
// low-priority threads. They only read files; whoever started them takes
// what they made (takeMade) and stores it, so the catalogue's connection stays
// on one thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Fingerprint.h"

// One file to look at: its key and path (UTF-8), and the fingerprint it has
// (then the file is only checked, and read only when its size or time changed).
struct FingerprintJob {
    long long fileUID = 0;
    std::string path;
    std::optional<Fingerprint> known;
};

// Threads reading at once: enough to keep a disk's queue full, few enough
// to leave the processor to the window and the thumbnails.
constexpr int kFingerprintWorkers = 3;

class FingerprintWorkers {
public:
    FingerprintWorkers() = default;
    ~FingerprintWorkers();
    FingerprintWorkers(const FingerprintWorkers&) = delete;
    FingerprintWorkers& operator=(const FingerprintWorkers&) = delete;

    // Stops any work before and starts on these jobs.
    void start(std::vector<FingerprintJob> jobs, int threads = kFingerprintWorkers);
    // Stops the workers and waits for them: each ends after the file it is
    // reading, so this returns within one file's read. What they made and
    // was not taken is dropped.
    void stop();

    // The fingerprints made (new, or redone for a changed file) since the
    // last call. A file that is only confirmed gives none; a missing or
    // unreadable one neither (it is looked at again next time).
    std::vector<std::pair<long long, Fingerprint>> takeMade();
    // Files looked at so far, and in all.
    std::size_t done() const { return done_.load(); }
    std::size_t total() const { return jobs_.size(); }
    // True once every worker has ended and handed over all it made.
    bool finished() const { return working_.load() == 0; }

private:
    void work();

    std::vector<FingerprintJob> jobs_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> done_{0};
    std::atomic<bool> stop_{false};
    std::atomic<int> working_{0};
    std::mutex madeLock_;
    std::vector<std::pair<long long, Fingerprint>> made_;
    std::vector<std::thread> threads_;
};
