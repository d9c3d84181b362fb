// Reading a catalogued archive member: its location is the archive's path
// followed by the member's path inside, so the archive is the longest prefix
// that is a regular file; the member is inflated in memory, never to disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct ArchiveMemberPath {
    std::string archive;  // the archive file
    std::string member;   // its path inside, pieces separated by '/'
};

// Where a location lies inside an archive; nothing when the location is itself
// a regular file, or no file on the disk holds it.
std::optional<ArchiveMemberPath> archiveMemberOf(const std::string& location);

// The member's bytes, inflated within the zip guard's limits; nothing, with
// error saying why, for a refused or damaged archive, a member that is not
// there, a link, or one behind a password.
std::optional<std::string> readArchiveMember(const ArchiveMemberPath& where, std::string& error);

// The bytes at the location when it is an archive member (error set when it is
// one and cannot be read); nothing, error empty, when it is no member.
std::optional<std::string> readArchiveMemberAt(const std::string& location, std::string& error);

// The size the archive's directory gives the member at the location, nothing
// inflated; nothing when the location is no member its archive lists.
std::optional<std::uint64_t> archiveMemberSize(const std::string& location);
