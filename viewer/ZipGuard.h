// A check of a zip archive (a 3MF) before the importer unpacks it: the central
// directory says what each entry unpacks to, and the importer's unzip allocates
// and inflates exactly that much, so a directory that asks for too much is refused
// without inflating anything.
#pragma once

#include <cstdint>
#include <string>

// All entries together may unpack to at most this many bytes.
constexpr std::uint64_t kZipUnpackedLimit = std::uint64_t{1} << 30;  // 1 GiB
// An entry that unpacks to more than kZipRatioFloor bytes may do so from no less
// than 1/kZipRatioLimit of it: real model XML packs about ten to one.
constexpr std::uint64_t kZipRatioLimit = 100;
constexpr std::uint64_t kZipRatioFloor = std::uint64_t{1} << 20;  // 1 MiB

// Why the archive at the path is refused, or "" when its directory keeps within the
// limits, or when it is no readable zip at all (the importer says what is wrong then).
// The texts begin with kind ("3MF archive", "ZIP archive"). A name holding a NUL
// is refused too: the reader's names end at it, so two entries could look alike.
std::string zipArchiveProblem(const std::string& path, const std::string& kind = "3MF archive");
