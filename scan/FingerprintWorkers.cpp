/*
 * Shares one list of jobs among several threads through an atomic index, so taking a job needs no
 * lock; the fingerprints made, which the owner collects, are guarded by a mutex. The list is
 * replaced only while no worker runs, which is why start begins with a full stop.
 */
#include "scan/FingerprintWorkers.h"

#include <algorithm>

#include "platform/Platform.h"
#include "scan/FileHashing.h"

FingerprintWorkers::~FingerprintWorkers() {
    stop();
}

void FingerprintWorkers::start(std::vector<FingerprintJob> jobs, int threads) {
    stop();
    jobs_ = std::move(jobs);
    next_ = 0;
    done_ = 0;
    stop_ = false;
    made_.clear();
    const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(std::max(threads, 1)), jobs_.size());
    // Set before the first thread exists, so finished() cannot be true too early. Three threads
    // for two jobs start two; an empty list starts none and counts as finished at once.
    working_ = static_cast<int>(count);
    for (std::size_t i = 0; i < count; ++i) threads_.emplace_back([this] { work(); });
}

void FingerprintWorkers::stop() {
    stop_ = true;
    // Joined before the lock is taken: a worker handing over needs madeLock_, and holding it here
    // would deadlock.
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
    std::lock_guard<std::mutex> lock(madeLock_);
    made_.clear();
}

std::vector<std::pair<long long, Fingerprint>> FingerprintWorkers::takeMade() {
    std::lock_guard<std::mutex> lock(madeLock_);
    return std::exchange(made_, {});
}

void FingerprintWorkers::work() {
    platform::lowerThreadPriority();
    std::vector<std::pair<long long, Fingerprint>> batch;
    const auto handOver = [&] {
        if (batch.empty()) return;
        std::lock_guard<std::mutex> lock(madeLock_);
        made_.insert(made_.end(), batch.begin(), batch.end());
        batch.clear();
    };
    while (!stop_) {
        const std::size_t at = next_++;
        if (at >= jobs_.size()) break;
        const FingerprintJob& job = jobs_[at];
        // A known file whose size and time are as they were is not read.
        bool unchanged = false;
        if (job.known) {
            const auto now = platform::stampOfPath(job.path);
            unchanged = now && job.known->stillMatches(now->size, now->modifiedNs);
        }
        if (!unchanged) {
            const FingerprintReading reading = readFingerprint(job.path);
            if (reading.fingerprint) batch.emplace_back(job.fileUID, *reading.fingerprint);
        }
        ++done_;
        // Handed over in small batches, so the lock is taken rarely.
        if (batch.size() >= 64) handOver();
    }
    handOver();
    // Comes after the last hand-over, so a caller that sees finished() and then calls takeMade()
    // misses nothing.
    --working_;
}
