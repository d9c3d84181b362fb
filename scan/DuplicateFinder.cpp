/*
 * Groups files of equal content in two passes. Stored fingerprints first bring files of one size
 * and sampled hash together without touching the disk. Candidates too large for their samples to
 * cover them are then read in full and split by whole hash. The groups hold copies of the
 * catalogue entries, so the result does not depend on the input staying alive.
 */
#include "scan/DuplicateFinder.h"

#include <algorithm>
#include <map>

#include "scan/FileHashing.h"

namespace {

using Key = std::pair<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>>;

Key keyOf(std::uint64_t size, const ContentHash& hash) {
    return {size, {hash.high, hash.low}};
}

}  // namespace

DuplicateSearch findDuplicates(const std::vector<CataloguedFile>& files,
                               const std::unordered_map<long long, Fingerprint>& fingerprints) {
    DuplicateSearch search;
    std::map<Key, std::vector<const CataloguedFile*>> candidates;
    for (const CataloguedFile& file : files) {
        const auto fingerprint = fingerprints.find(file.fileUID);
        if (fingerprint == fingerprints.end()) {
            ++search.withoutFingerprint;
        } else if (fingerprint->second.size == 0) {
            ++search.emptyFiles;
        } else {
            candidates[keyOf(fingerprint->second.size, fingerprint->second.sample)].push_back(&file);
        }
    }
    for (const auto& [key, sameSample] : candidates) {
        if (sameSample.size() < 2) continue;
        const std::uint64_t size = key.first;
        // The limit is 3 * 65,536 = 196,608 bytes: files of that size are grouped by their sampled
        // hash alone, with one byte more they are read.
        if (size <= 3 * kFingerprintSampleBytes) {
            DuplicateGroup group{size, {}};
            for (const CataloguedFile* file : sameSample) group.copies.push_back(*file);
            search.groups.push_back(std::move(group));
            continue;
        }
        // The samples agree; the whole content decides.
        std::map<std::pair<std::uint64_t, std::uint64_t>, DuplicateGroup> byWhole;
        for (const CataloguedFile* file : sameSample) {
            std::string error;
            const auto whole = readWholeHash(file->entry.fileLocation, error);
            if (!whole) continue;
            DuplicateGroup& group = byWhole[{whole->high, whole->low}];
            group.size = size;
            group.copies.push_back(*file);
        }
        // One set of candidates can split here: whole hashes A, A, B, B, C give two groups, and C
        // is dropped.
        for (auto& [hash, group] : byWhole) {
            if (group.copies.size() >= 2) search.groups.push_back(std::move(group));
        }
    }
    std::stable_sort(search.groups.begin(), search.groups.end(), [](const DuplicateGroup& a, const DuplicateGroup& b) {
        if (a.copies.size() != b.copies.size()) return a.copies.size() > b.copies.size();
        return a.size > b.size;
    });
    return search;
}
