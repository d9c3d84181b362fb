// The fingerprinting of the open catalogue: its book of fingerprints and the
// workers that make the missing and changed ones. No widgets: a window
// polls it (on the thread that owns the catalogue's connection) and shows
// progressText.
#pragma once

#include <string>

#include "catalogue/CatalogueStore.h"
#include "catalogue/FingerprintBook.h"
#include "scan/FingerprintWorkers.h"

// Fingerprints made before they are stored in one write.
constexpr std::size_t kStoredAtOnce = 20000;

class CatalogueFingerprints {
public:
    // Stops the work before, reads the store's fingerprints and every
    // catalogued file, and starts the workers on them: files without a
    // fingerprint are read, the others only checked. A catalogue that cannot
    // be read starts nothing.
    void start(CatalogueStore& store, int threads = kFingerprintWorkers);
    // Stops the workers at once (within one file's read) and forgets the
    // book: on quit and on a catalogue switch.
    void stop();
    // Stores what the workers made (one transaction), once kStoredAtOnce are
    // waiting or the workers have ended.
    // The session-only note the first time the store cannot keep them,
    // otherwise empty.
    std::string poll(CatalogueStore& store);

    bool running() const { return started_ && !workers_.finished(); }
    // "Fingerprints: 1,234 of 15,000" while they run, empty when done or
    // never started; " (this session only)" after it, and "Fingerprints:
    // done" once done, when the store cannot keep them.
    std::string progressText() const;
    const FingerprintBook& book() const { return book_; }

private:
    FingerprintBook book_;
    FingerprintWorkers workers_;
    std::vector<std::pair<long long, Fingerprint>> pending_;
    bool started_ = false;
};
