#include "scan/CatalogueFingerprints.h"

#include <utility>

void CatalogueFingerprints::start(CatalogueStore& store, int threads) {
    stop();
    const auto files = store.getCataloguedFiles();
    if (!files) return;
    book_.load(store);
    std::vector<FingerprintJob> jobs;
    jobs.reserve(files->size());
    for (const CataloguedFile& file : *files) {
        FingerprintJob job;
        job.fileUID = file.fileUID;
        job.path = file.entry.fileLocation;
        if (const Fingerprint* known = book_.find(file.fileUID)) job.known = *known;
        jobs.push_back(std::move(job));
    }
    workers_.start(std::move(jobs), threads);
    started_ = true;
}

void CatalogueFingerprints::stop() {
    workers_.stop();
    pending_.clear();
    book_.clear();
    started_ = false;
}

std::string CatalogueFingerprints::poll(CatalogueStore& store) {
    if (!started_) return {};
    // Stored in large batches: every write is a commit the disk must confirm,
    // and it costs far more than the rows in it.
    const bool finished = workers_.finished();
    auto made = workers_.takeMade();
    pending_.insert(pending_.end(), made.begin(), made.end());
    if (pending_.empty() || (!finished && pending_.size() < kStoredAtOnce)) return {};
    return book_.record(store, std::exchange(pending_, {}));
}

std::string CatalogueFingerprints::progressText() const {
    // Once done the line is left to the thumbnails, unless it must say that
    // the fingerprints will not outlive the session.
    if (!started_) return {};
    const bool done = workers_.finished();
    if (!book_.memoryOnly()) return done ? std::string() : fingerprintProgressText(workers_.done(), workers_.total());
    return (done ? std::string("Fingerprints: done") : fingerprintProgressText(workers_.done(), workers_.total())) +
           " (this session only)";
}
