/*
 * Feeds a zip file to libarchive through callbacks over a C FILE and hands out its entries in
 * order. The constructor opens the file and registers the callbacks; nextEntry then reads a header
 * and keeps a copy in current, which readEntry relies on for the stated size and for the name in
 * its errors. error_ is the shared state: once it is set, ok() is false and later calls fail at
 * once.
 */
#include "core/ArchiveReader.h"

#include <archive.h>
#include <archive_entry.h>

#include <climits>
#include <cstdio>
#include <vector>

#include "platform/Platform.h"

// The open file and the buffer libarchive reads it through.
struct ArchiveReader::Source {
    platform::ReadableFile opened;
    std::vector<char> buffer = std::vector<char>(std::size_t{1} << 16);
};

namespace {

using Source = ArchiveReader::Source;

la_ssize_t readBlock(archive*, void* data, const void** block) {
    auto* source = static_cast<Source*>(data);
    *block = source->buffer.data();
    const std::size_t got = std::fread(source->buffer.data(), 1, source->buffer.size(), source->opened.file.get());
    // Zero bytes without a stream error is the end of the file, which libarchive expects as 0.
    if (got == 0 && std::ferror(source->opened.file.get())) return -1;
    return static_cast<la_ssize_t>(got);
}

// With a seek, libarchive reads a zip by its central directory, as the guard
// checked it, and skips entries without inflating them.
la_int64_t seekTo(archive*, void* data, la_int64_t offset, int whence) {
    auto* source = static_cast<Source*>(data);
    std::FILE* file = source->opened.file.get();
    // fseek takes a long, which has 32 bits on some systems: there an offset of 3 GiB is refused
    // instead of being cut to a wrong position.
    if (offset > LONG_MAX || offset < LONG_MIN || std::fseek(file, static_cast<long>(offset), whence) != 0)
        return ARCHIVE_FATAL;
    return std::ftell(file);
}

la_int64_t skipBytes(archive* reading, void* data, la_int64_t count) {
    // Returning 0 says nothing was skipped, and libarchive then reads through the bytes instead.
    return seekTo(reading, data, count, SEEK_CUR) < 0 ? 0 : count;
}

std::string archiveError(archive* reading, const char* fallback) {
    const char* text = reading != nullptr ? archive_error_string(reading) : nullptr;
    return text != nullptr ? text : fallback;
}

}  // namespace

ArchiveReader::ArchiveReader(const std::string& path, bool byDirectory) : source(std::make_unique<Source>()) {
    source->opened = platform::openRegularFile(path);
    if (!source->opened.file) {
        error_ = source->opened.errorText.empty() ? "cannot be opened" : source->opened.errorText;
        return;
    }
    reading = archive_read_new();
    if (reading == nullptr) {
        error_ = "out of memory";
        return;
    }
    if (byDirectory)
        archive_read_support_format_zip_seekable(reading);
    else
        archive_read_support_format_zip(reading);
    archive_read_set_callback_data(reading, source.get());
    archive_read_set_read_callback(reading, readBlock);
    archive_read_set_seek_callback(reading, seekTo);
    archive_read_set_skip_callback(reading, skipBytes);
    if (archive_read_open1(reading) != ARCHIVE_OK) error_ = archiveError(reading, "no readable archive");
}

ArchiveReader::~ArchiveReader() {
    // Runs before the members are destroyed, so source outlives the libarchive handle that holds a
    // pointer to it.
    if (reading != nullptr) archive_read_free(reading);
}

bool ArchiveReader::nextEntry(Entry& entry) {
    if (!ok()) return false;
    archive_entry* header = nullptr;
    const int status = archive_read_next_header(reading, &header);
    if (status == ARCHIVE_EOF) return false;
    // A warning still leaves a usable header; anything worse ends the reading.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        error_ = archiveError(reading, "damaged archive");
        return false;
    }
    const char* name = archive_entry_pathname_utf8(header);
    if (name == nullptr) name = archive_entry_pathname(header);
    entry.name = name != nullptr ? name : "";
    // Noted before the slashes go: "//a/b" ends as "a/b" with absolute set.
    entry.absolute = !entry.name.empty() && entry.name.front() == '/';
    while (!entry.name.empty() && entry.name.front() == '/') entry.name.erase(0, 1);
    entry.size =
        archive_entry_size_is_set(header) ? std::optional<std::uint64_t>(archive_entry_size(header)) : std::nullopt;
    entry.regular = archive_entry_filetype(header) == AE_IFREG;
    entry.link = archive_entry_filetype(header) == AE_IFLNK;
    entry.encrypted = archive_entry_is_encrypted(header) != 0;
    current = entry;
    return true;
}

bool ArchiveReader::readEntry(const std::function<bool(const char*, std::size_t)>& sink, std::uint64_t limit) {
    if (!ok()) return false;
    // The smaller bound wins. With a stated size of 100 and a limit of 1000, a first chunk of 150
    // bytes makes total 150 and fails before the sink sees it; with no stated size the caller's
    // limit stands alone.
    if (current.size && *current.size < limit) limit = *current.size;
    std::uint64_t total = 0;
    std::vector<char> chunk(std::size_t{1} << 16);
    for (;;) {
        const la_ssize_t got = archive_read_data(reading, chunk.data(), chunk.size());
        if (got < 0) {
            error_ = current.name + ": " + archiveError(reading, "damaged entry");
            return false;
        }
        if (got == 0) return true;
        total += static_cast<std::uint64_t>(got);
        if (total > limit) {
            error_ = current.name + " unpacks to more than " + std::to_string(limit) + " bytes";
            return false;
        }
        // The rest of the entry stays unread; the next header call passes over it.
        if (!sink(chunk.data(), static_cast<std::size_t>(got))) return true;
    }
}

std::optional<std::string> ArchiveReader::readWholeEntry(std::uint64_t limit) {
    std::string whole;
    const bool read = readEntry(
        [&whole](const char* data, std::size_t size) {
            whole.append(data, size);
            return true;
        },
        limit);
    // What was gathered before the error is dropped, so a partial entry is not mistaken for a
    // whole one.
    if (!read) return std::nullopt;
    return whole;
}
