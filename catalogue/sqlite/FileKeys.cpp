/*
 * Seeds a map with the wanted locations, then scans Files once and keeps the FileUIDs of matching
 * rows.
 */
#include "catalogue/sqlite/FileKeys.h"

#include "catalogue/sqlite/Statement.h"

std::optional<std::unordered_map<std::string_view, std::vector<std::string>>> storedFileUIDs(
    sqlite3* db, const std::vector<std::string>& locations) {
    Statement files;
    if (!files.prepare(db, "SELECT FileUID, FileLocation FROM Files")) return std::nullopt;
    std::unordered_map<std::string_view, std::vector<std::string>> uids;
    // A location without a row keeps an empty list, so callers may use at(); repeated locations
    // share one entry.
    for (const auto& location : locations) uids.emplace(location, std::vector<std::string>());
    while (files.step() == SQLITE_ROW) {
        const auto found = uids.find(files.bytes(1));
        if (found != uids.end()) found->second.push_back(files.text(0));
    }
    return uids;
}
