// Reading a file's fingerprint and the hash of its whole content.
#pragma once

#include <optional>
#include <string>

#include "core/Fingerprint.h"

// The bytes taken from each end and the middle of a file for its fingerprint.
constexpr std::size_t kFingerprintSampleBytes = 64 * 1024;

struct FingerprintReading {
    std::optional<Fingerprint> fingerprint;  // nothing when the file could not be read whole
    std::string errorText;                   // why not, for the console
};

// The file's fingerprint (path UTF-8): its size and time and the 128-bit hash
// of its three samples and its size. A file that changes size while it is
// read gives no fingerprint (errorText says so); it is read again next time.
FingerprintReading readFingerprint(const std::string& path);

// The 128-bit hash of the whole file, or nothing (errorText says why) when it
// cannot be read, or its size changed while it was read.
std::optional<ContentHash> readWholeHash(const std::string& path, std::string& errorText);
