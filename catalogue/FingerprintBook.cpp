/*
 * Keeps a map from file UID to fingerprint in memory beside the catalogue's store. Loading empties
 * the map and refills it through the store's callback; recording updates the map before trying the
 * store, so lookups find new entries even when the write fails. Both share a flag that limits the
 * failure message to one until the next clear or load.
 */
#include "catalogue/FingerprintBook.h"

#include "core/Console.h"
#include "core/TextConversion.h"

void FingerprintBook::clear() {
    known_.clear();
    memoryOnlySaid_ = false;
}

void FingerprintBook::load(CatalogueStore& store) {
    clear();
    store.readFingerprints(
        [this](long long fileUID, const Fingerprint& fingerprint) { known_[fileUID] = fingerprint; });
}

const Fingerprint* FingerprintBook::find(long long fileUID) const {
    const auto found = known_.find(fileUID);
    return found == known_.end() ? nullptr : &found->second;
}

std::string FingerprintBook::record(CatalogueStore& store, const std::vector<std::pair<long long, Fingerprint>>& made) {
    if (made.empty()) return {};
    for (const auto& [fileUID, fingerprint] : made) known_[fileUID] = fingerprint;
    std::string text;
    if (!store.keepsFingerprints()) {
        text = "The catalogue may only be read; its fingerprints are kept for this session only.";
    } else if (store.storeFingerprints(made) != kCatalogueDone) {
        text = store.lastWriteFailure();
    } else {
        return {};
    }
    // Tested only after the write attempt, so later batches still go to the store; just the
    // repeated message is dropped.
    if (memoryOnlySaid_) return {};
    memoryOnlySaid_ = true;
    console::err(text);
    return text;
}

std::string fingerprintProgressText(std::size_t done, std::size_t total) {
    // A total of zero also reads as done.
    if (done >= total) return "Fingerprints: done";
    return "Fingerprints: " + withThousands(done) + " of " + withThousands(total);
}
