// A catalogued archive member's location is the archive's path followed by the
// member's path inside it: never a real path, since the archive is a regular
// file. What stands on the disk is found by climbing to that file.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The length of the longest prefix of path (path itself included, else ending
// before a separator) that is a regular file, when the pieces below it are not
// on the disk; nothing when a folder stands in the way, or nothing is there.
std::optional<std::size_t> regularFilePrefixLength(const std::string& path);
