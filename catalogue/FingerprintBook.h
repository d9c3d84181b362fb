// The fingerprints of the open catalogue's files: read from its store when it
// opens, added to as they are made, and written back. A catalogue that keeps
// none (a file that may only be read, a role without the right) has them in
// memory for the session; that is said once.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "catalogue/CatalogueStore.h"
#include "core/Fingerprint.h"

class FingerprintBook {
public:
    // Forgets every fingerprint and reads the store's (none when it keeps
    // none, or they cannot be read: reported). After an open or a switch.
    void load(CatalogueStore& store);
    void clear();

    const Fingerprint* find(long long fileUID) const;
    std::size_t size() const { return known_.size(); }
    // Keyed by FileUID.
    const std::unordered_map<long long, Fingerprint>& all() const { return known_; }

    // Takes these fingerprints and stores them in one transaction. When the
    // store keeps none, or that write fails, they stay in memory only, and
    // the first time this happens for the catalogue the returned text says
    // so (it is on the error stream too); empty otherwise.
    std::string record(CatalogueStore& store, const std::vector<std::pair<long long, Fingerprint>>& made);

    // True once fingerprints could not be stored: they live in memory only.
    bool memoryOnly() const { return memoryOnlySaid_; }

private:
    std::unordered_map<long long, Fingerprint> known_;
    bool memoryOnlySaid_ = false;
};

// The line under the pane: "Fingerprints: 1,234 of 15,000", or
// "Fingerprints: done" once done == total.
std::string fingerprintProgressText(std::size_t done, std::size_t total);
