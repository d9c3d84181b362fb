// A deflated zip of named entries, written by libarchive, for the benchmarks
// that read archives.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <utility>
#include <vector>

// Writes the entries in the given order, each as a header followed by its data. Format and
// compression are set before the file is opened, as libarchive expects.
inline void writeDeflatedZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    archive* writing = archive_write_new();
    archive_write_set_format_zip(writing);
    archive_write_set_options(writing, "zip:compression=deflate");
    archive_write_open_filename(writing, path.c_str());
    for (const auto& [name, data] : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        // The size belongs to the header, so it is set before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(data.size()));
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_write_header(writing, entry);
        archive_write_data(writing, data.data(), data.size());
        archive_entry_free(entry);
    }
    // Closing writes the zip's central directory, without which readers could not list the
    // entries.
    archive_write_close(writing);
    archive_write_free(writing);
}
