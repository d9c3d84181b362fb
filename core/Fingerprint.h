// A catalogued file's identity without its name: its size and a hash of its
// content, with the modification time it had, so a later look can tell
// whether it may have changed. A small value, so any source of content
// hashes (the walk's own sampling, an archive's member checksums) can make one.
#pragma once

#include <cstdint>

// A 128-bit content hash, in two halves.
struct ContentHash {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    bool operator==(const ContentHash& other) const { return high == other.high && low == other.low; }
    bool operator!=(const ContentHash& other) const { return !(*this == other); }
};

struct Fingerprint {
    std::uint64_t size = 0;
    // When it was made (nanoseconds since 1970): a change check, not part of
    // the identity, since a copy to another disk changes it.
    std::int64_t modifiedNs = 0;
    // Of the first, middle and last 64 KiB and the size (the whole file when smaller).
    ContentHash sample;

    // The same identity: a candidate for the same content (confirmed only by
    // a hash of the whole files).
    bool sameIdentity(const Fingerprint& other) const { return size == other.size && sample == other.sample; }
    // The file still looks as it did when this was made.
    bool stillMatches(std::uint64_t nowSize, std::int64_t nowModifiedNs) const {
        return size == nowSize && modifiedNs == nowModifiedNs;
    }
};
