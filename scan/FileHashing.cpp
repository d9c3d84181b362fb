/*
 * Turns file content into 128-bit XXH3 hashes, in a quick form that reads three samples at most
 * and a full form that streams every byte. Both note the size first, then compare it with the
 * bytes they got and with the open file's size afterwards, and give an error text instead of a
 * hash when these disagree. The quick hash is seeded with the size and the full one has no seed,
 * so the two values of one file must not be compared with each other.
 */
#include "scan/FileHashing.h"

#include <xxhash.h>

#include <memory>
#include <vector>

#include "platform/Platform.h"

namespace {

ContentHash asContentHash(XXH128_hash_t hash) {
    return ContentHash{hash.high64, hash.low64};
}

// The hashing state as an owner, freed on every path.
struct HashState {
    HashState() : state(XXH3_createState()) { XXH3_128bits_reset(state); }
    ~HashState() { XXH3_freeState(state); }
    HashState(const HashState&) = delete;
    HashState& operator=(const HashState&) = delete;
    XXH3_state_t* state;
};

std::string changedWhileRead(const std::string& path) {
    return "File changed while it was read: " + path;
}

}  // namespace

FingerprintReading readFingerprint(const std::string& path) {
    FingerprintReading reading;
    // The status query first: it refuses what is no regular file before it
    // is opened, and gives the size and time.
    const auto stamp = platform::stampOfPath(path);
    if (!stamp) {
        // Opened only for the error text that says why the file is refused; if it opens after all,
        // the failed size query is named instead.
        const platform::ReadableFile refused = platform::openRegularFile(path);
        reading.errorText = refused.file ? "cannot read the size of " + path : refused.errorText;
        return reading;
    }
    const platform::ReadableFile opened = platform::openCheckedRegularFile(path);
    if (!opened.file) {
        reading.errorText = opened.errorText;
        return reading;
    }
    const std::uint64_t size = stamp->size;
    // Three samples, or the whole file when it is no longer than them.
    thread_local std::vector<unsigned char> buffer(3 * kFingerprintSampleBytes);
    std::size_t wanted = 0;
    std::size_t got = 0;
    if (size <= 3 * kFingerprintSampleBytes) {
        wanted = static_cast<std::size_t>(size);
        got = platform::readAt(opened.file.get(), 0, buffer.data(), wanted);
    } else {
        // For 1,000,000 bytes the samples start at 0, 467,232 and 934,464. Above the limit of
        // 196,608 bytes they never overlap: at 196,609 they start at 0, 65,536 and 131,073.
        const std::uint64_t starts[] = {0, size / 2 - kFingerprintSampleBytes / 2, size - kFingerprintSampleBytes};
        for (std::size_t i = 0; i < 3; ++i) {
            wanted += kFingerprintSampleBytes;
            got += platform::readAt(opened.file.get(), starts[i], buffer.data() + i * kFingerprintSampleBytes,
                                    kFingerprintSampleBytes);
        }
    }
    const auto after = platform::stampOf(opened.file.get());
    if (got != wanted || !after || after->size != size) {
        reading.errorText = changedWhileRead(path);
        return reading;
    }
    // The size is hashed too, so two files agreeing in their samples but not
    // in length never share a hash.
    const XXH64_hash_t seed = size;
    Fingerprint fingerprint;
    fingerprint.size = size;
    // The time is from before the read, so a write during it that keeps the size leaves the file
    // with another time than the one recorded here, and a later check can tell.
    fingerprint.modifiedNs = stamp->modifiedNs;
    fingerprint.sample = asContentHash(XXH3_128bits_withSeed(buffer.data(), wanted, seed));
    reading.fingerprint = fingerprint;
    return reading;
}

std::optional<ContentHash> readWholeHash(const std::string& path, std::string& errorText) {
    const platform::ReadableFile opened = platform::openRegularFile(path);
    if (!opened.file) {
        errorText = opened.errorText;
        return std::nullopt;
    }
    const auto stamp = platform::stampOf(opened.file.get());
    if (!stamp) {
        errorText = "cannot read the size of " + path;
        return std::nullopt;
    }
    HashState hash;
    std::vector<unsigned char> buffer(1 << 20);
    std::uint64_t offset = 0;
    while (offset < stamp->size) {
        const std::size_t got = platform::readAt(opened.file.get(), offset, buffer.data(), buffer.size());
        // A short read is continued from the new offset. Zero bytes end the loop, or a file cut
        // short would hold it forever; the size check below then reports it.
        if (got == 0) break;
        XXH3_128bits_update(hash.state, buffer.data(), got);
        offset += got;
    }
    const auto after = platform::stampOf(opened.file.get());
    if (offset != stamp->size || !after || after->size != stamp->size) {
        errorText = changedWhileRead(path);
        return std::nullopt;
    }
    return asContentHash(XXH3_128bits_digest(hash.state));
}
