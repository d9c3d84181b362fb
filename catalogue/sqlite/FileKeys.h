// FileUIDs of catalogued locations, read in one pass over Files (locations
// have no index): shared by the links of an import and by Add Tags.
#pragma once

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Every FileUID stored for each of the locations (UTF-8), in FileUID order;
// nullopt when Files cannot be read. The keys view the given locations.
std::optional<std::unordered_map<std::string_view, std::vector<std::string>>> storedFileUIDs(
    sqlite3* db, const std::vector<std::string>& locations);
