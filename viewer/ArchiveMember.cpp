/*
 * Splits a location into archive and member, then walks the archive's entries to find that
 * member's bytes or size. Reading passes the zip guard before the archive is opened for its
 * entries, and the first entry that matches settles the result. Callers tell "no member" from
 * "unreadable member" by whether error is empty.
 */
#include "viewer/ArchiveMember.h"

#include "core/ArchiveLocation.h"
#include "core/ArchiveReader.h"
#include "platform/Platform.h"
#include "viewer/ZipGuard.h"

std::optional<ArchiveMemberPath> archiveMemberOf(const std::string& location) {
    if (platform::statusOf(location).kind == platform::EntryKind::RegularFile) return std::nullopt;
    const std::optional<std::size_t> archiveLength = regularFilePrefixLength(location);
    // Something must follow the separator: "a.zip/" (length 5, size 6) gives nothing, "a.zip/b"
    // gives the member "b".
    if (!archiveLength || *archiveLength + 1 >= location.size()) return std::nullopt;
    ArchiveMemberPath where{location.substr(0, *archiveLength), location.substr(*archiveLength + 1)};
    // Entry names are compared byte for byte, so the platform's separators have to become '/'
    // first.
    for (char& c : where.member)
        if (platform::isPathSeparator(c)) c = '/';
    return where;
}

std::optional<std::string> readArchiveMember(const ArchiveMemberPath& where, std::string& error) {
    error = zipArchiveProblem(where.archive, "ZIP archive");
    if (!error.empty()) return std::nullopt;
    ArchiveReader reader(where.archive, true);
    ArchiveReader::Entry entry;
    while (reader.nextEntry(entry)) {
        // An entry stored with an absolute path is passed over even when its name matches.
        if (entry.name != where.member || entry.absolute) continue;
        if (entry.link || !entry.regular) {
            error = where.member + " in " + where.archive + " is no regular file";
        } else if (entry.encrypted) {
            error = where.member + " in " + where.archive + " is behind a password";
        } else if (std::optional<std::string> bytes = reader.readWholeEntry(kZipUnpackedLimit)) {
            return bytes;
        } else {
            error = "damaged archive " + where.archive + ": " + reader.error();
        }
        return std::nullopt;
    }
    // nextEntry() also ends the loop on a read error, so ok() decides between a missing member and
    // a damaged archive.
    error = reader.ok() ? "no member " + where.member + " in " + where.archive
                        : "damaged archive " + where.archive + ": " + reader.error();
    return std::nullopt;
}

std::optional<std::string> readArchiveMemberAt(const std::string& location, std::string& error) {
    // Cleared first, so a location that is no member returns nothing with no stale message;
    // ArchiveIOSystem::Open() relies on this.
    error.clear();
    const std::optional<ArchiveMemberPath> where = archiveMemberOf(location);
    if (!where) return std::nullopt;
    return readArchiveMember(*where, error);
}

std::optional<std::uint64_t> archiveMemberSize(const std::string& location) {
    const std::optional<ArchiveMemberPath> where = archiveMemberOf(location);
    if (!where) return std::nullopt;
    ArchiveReader reader(where->archive, true);
    ArchiveReader::Entry entry;
    // A listed member whose size the archive does not give counts as 0, which keeps it apart from
    // one that is not listed.
    while (reader.nextEntry(entry))
        if (entry.name == where->member && !entry.absolute && entry.regular) return entry.size.value_or(0);
    return std::nullopt;
}
