// Finding catalogued files with the same content, from their fingerprints,
// each group confirmed by a hash of the whole files.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "catalogue/CatalogueStore.h"
#include "core/Fingerprint.h"

struct DuplicateGroup {
    std::uint64_t size = 0;
    std::vector<CataloguedFile> copies;  // two or more, in the catalogue's order
};

struct DuplicateSearch {
    // Most copies first, then the biggest files.
    std::vector<DuplicateGroup> groups;
    // Files of 0 bytes: all alike, so not listed as duplicates.
    std::size_t emptyFiles = 0;
    // Catalogued files without a fingerprint yet (not compared).
    std::size_t withoutFingerprint = 0;
};

// Files of one size and sampled hash are candidates; a file no larger than
// its samples was hashed whole already, a larger one is read whole to
// confirm (a file that cannot be read then is left out).
DuplicateSearch findDuplicates(const std::vector<CataloguedFile>& files,
                               const std::unordered_map<long long, Fingerprint>& fingerprints);
