// The entries of an archive file (a zip: a 3MF package today), read one after
// another through libarchive without unpacking anything to disk. The file is
// opened through the platform layer; libarchive only sees its bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct archive;

class ArchiveReader {
public:
    // Opens the archive at the path; error() says why when it cannot be read.
    // byDirectory: a zip is read by its central directory alone, so one without
    // it (truncated, say) is refused instead of being read entry by entry.
    explicit ArchiveReader(const std::string& path, bool byDirectory = false);
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    struct Entry {
        std::string name;                   // as the archive spells it, without a leading '/'
        std::optional<std::uint64_t> size;  // what it unpacks to, when the archive says
        bool regular = true;                // false for folders and links
        bool link = false;                  // a symbolic link
        bool encrypted = false;             // its data is behind a password
        bool absolute = false;              // the archive spelled it with a leading '/'
    };
    // Moves to the next entry; false at the end, or on a damaged archive (error() set).
    bool nextEntry(Entry& entry);
    // Unpacks the current entry into the sink, a chunk at a time, until its end or
    // until the sink returns false (then true: the caller chose to stop). More than
    // `limit` bytes, or more than the entry's own stated size, is an error: nothing
    // beyond that is inflated.
    bool readEntry(const std::function<bool(const char* data, std::size_t size)>& sink, std::uint64_t limit);
    // The current entry whole, as readEntry limits it; nullopt on an error.
    std::optional<std::string> readWholeEntry(std::uint64_t limit);

    struct Source;

private:
    std::unique_ptr<Source> source;
    archive* reading = nullptr;
    std::string error_;
    Entry current;
};
