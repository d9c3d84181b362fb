/*
 * Judges a zip by its central directory alone, without inflating an entry. zipArchiveProblem finds
 * the directory through findDirectory, reads it into memory and walks its entries, checking each
 * name and the ratio of its sizes and adding up what they unpack to. Sizes too large for 32 bits
 * are first replaced by widenSizes from the zip64 extra field. The first broken rule ends the walk
 * and its text is returned.
 */
#include "viewer/ZipGuard.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "platform/Platform.h"

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kEnd64Signature = 0x06064b50;
constexpr std::uint32_t kEnd64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::uint32_t kWide32 = 0xFFFFFFFFu;  // "the real value is in the zip64 record"
constexpr std::size_t kEndRecord = 22;
constexpr std::size_t kEntryHeader = 46;
// The directory itself is read whole; a real 3MF's is a few hundred bytes.
constexpr std::uint64_t kDirectoryLimit = std::uint64_t{64} << 20;

// Zip fields are little-endian and unaligned; putting them together byte by byte works on any
// host. The bytes 50 4B 01 02 give 0x02014b50. A count above 8 would not fit the result.
std::uint64_t little(const unsigned char* bytes, int count) {
    std::uint64_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
    return value;
}

// Bytes [offset, offset + count) of the file, or empty when they cannot all be read.
std::vector<unsigned char> readAt(std::FILE* file, std::uint64_t offset, std::uint64_t count) {
    // The buffer is allocated before anything is read, so callers have to bound count first.
    std::vector<unsigned char> bytes(count);
    if (offset > static_cast<std::uint64_t>(LONG_MAX) || std::fseek(file, static_cast<long>(offset), SEEK_SET) != 0 ||
        std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        bytes.clear();
    return bytes;
}

struct Directory {
    bool found = false;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// Where the central directory is, from the end record (and its zip64 form when the
// end record says so).
Directory findDirectory(std::FILE* file, std::uint64_t fileSize) {
    Directory directory;
    // The end record is 22 bytes followed by a comment of at most 0xFFFF bytes, so it has to start
    // within the last 65557 bytes. A shorter file is read whole.
    const std::uint64_t tail = fileSize < 0xFFFF + kEndRecord ? fileSize : 0xFFFF + kEndRecord;
    const std::vector<unsigned char> bytes = readAt(file, fileSize - tail, tail);
    if (bytes.size() < kEndRecord) return directory;
    // Searches backwards from the last place where a whole record fits. The decrement inside the
    // condition lets the unsigned index reach 0, so a file of exactly 22 bytes is tested too.
    for (std::size_t at = bytes.size() - kEndRecord + 1; at-- > 0;) {
        if (little(&bytes[at], 4) != kEndSignature) continue;
        directory.size = little(&bytes[at + 12], 4);
        directory.offset = little(&bytes[at + 16], 4);
        directory.found = true;
        // A field filled with ones marks a value that is kept in the zip64 record. If neither the
        // size, the offset nor the entry count is marked, the 32-bit values hold.
        if (directory.size != kWide32 && directory.offset != kWide32 && little(&bytes[at + 10], 2) != 0xFFFF)
            return directory;
        // The zip64 locator is the 20 bytes right before the end record, and its bytes 8 to 15
        // give the offset of the zip64 end record.
        const std::uint64_t locatorAt = fileSize - tail + at - 20;
        const std::vector<unsigned char> locator =
            at >= 20 ? readAt(file, locatorAt, 20) : std::vector<unsigned char>();
        // A fresh Directory is returned because found is already true in the local one, whose size
        // or offset may be mere markers.
        if (locator.empty() || little(&locator[0], 4) != kEnd64LocatorSignature) return Directory{};
        const std::vector<unsigned char> end64 = readAt(file, little(&locator[8], 8), 56);
        if (end64.empty() || little(&end64[0], 4) != kEnd64Signature) return Directory{};
        directory.size = little(&end64[40], 8);
        directory.offset = little(&end64[48], 8);
        return directory;
    }
    return directory;
}

// The zip64 extra field holds, in this order, those of the sizes that are kWide32.
void widenSizes(const unsigned char* extra, std::size_t length, std::uint64_t& unpacked, std::uint64_t& packed) {
    for (std::size_t at = 0; at + 4 <= length;) {
        const std::uint64_t id = little(extra + at, 2);
        const std::size_t size = static_cast<std::size_t>(little(extra + at + 2, 2));
        const unsigned char* field = extra + at + 4;
        // Moving on before the checks lets continue go to the next field, and at > length then
        // shows that this field runs past the extra data.
        at += 4 + size;
        if (id != 0x0001 || at > length) continue;
        std::size_t used = 0;
        // A size that is not marked takes no room in the field. With both marked, packed is at
        // byte 8; with only packed marked, it is at byte 0.
        if (unpacked == kWide32 && used + 8 <= size) {
            unpacked = little(field + used, 8);
            used += 8;
        }
        if (packed == kWide32 && used + 8 <= size) packed = little(field + used, 8);
    }
}

}  // namespace

std::string zipArchiveProblem(const std::string& path, const std::string& kind) {
    const std::optional<std::uint64_t> fileSize = platform::fileSize(path);
    platform::ReadableFile opened = platform::openRegularFile(path);
    if (!opened.file || !fileSize) return "";
    std::FILE* file = opened.file.get();
    const Directory directory = findDirectory(file, *fileSize);
    if (!directory.found || directory.size > kDirectoryLimit) return "";
    const std::vector<unsigned char> entries = readAt(file, directory.offset, directory.size);

    std::uint64_t total = 0;
    for (std::size_t at = 0; at + kEntryHeader <= entries.size();) {
        const unsigned char* entry = &entries[at];
        if (little(entry, 4) != kEntrySignature) break;
        std::uint64_t packed = little(entry + 20, 4);
        std::uint64_t unpacked = little(entry + 24, 4);
        const std::size_t nameLength = static_cast<std::size_t>(little(entry + 28, 2));
        const std::size_t extraLength = static_cast<std::size_t>(little(entry + 30, 2));
        const std::size_t commentLength = static_cast<std::size_t>(little(entry + 32, 2));
        const std::size_t next = at + kEntryHeader + nameLength + extraLength + commentLength;
        // The three lengths come from the file, so the entry's end is checked before its name and
        // extra field are touched.
        if (next > entries.size()) break;
        const std::string name(reinterpret_cast<const char*>(entry + kEntryHeader), nameLength);
        if (name.find('\0') != std::string::npos) {
            std::string shown = name;
            shown.resize(name.find('\0'));
            return kind + " entry name holds a NUL byte after \"" + shown + "\"";
        }
        widenSizes(entry + kEntryHeader + nameLength, extraLength, unpacked, packed);
        // Dividing avoids the overflow that packed times the limit could cause. An entry of 2 MiB
        // gives 2097152 / 100 = 20971, so 20971 packed bytes pass and 20970 are refused. Small
        // entries up to the floor are exempt.
        if (unpacked > kZipRatioFloor && unpacked / kZipRatioLimit > packed) {
            return kind + " entry " + name + " unpacks " + std::to_string(packed) + " bytes to " +
                   std::to_string(unpacked) + ", more than " + std::to_string(kZipRatioLimit) + " times as many";
        }
        total += unpacked;
        // The second test catches a sum that wrapped round: a zip64 size near 2^64 could leave
        // total small, but then it is below the size just added.
        if (total > kZipUnpackedLimit || total < unpacked) {
            return kind + " unpacks to more than " + std::to_string(kZipUnpackedLimit) + " bytes";
        }
        at = next;
    }
    return "";
}
