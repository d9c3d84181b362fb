// The catalogues opened last, newest first, for "File/Recent Catalogues" and for
// reopening the last one at start: files by their path, servers by their
// connection text without its password. Kept in a file of the program's own in
// the working folder (the data folder when started from the menu), never in
// config.ini; no window here.
#pragma once

#include <string>
#include <vector>

struct RecentCatalogue {
    enum class Kind { File, Server };
    Kind kind = Kind::File;
    std::string text;  // the path, or the connection text without a password
    bool operator==(const RecentCatalogue& other) const { return kind == other.kind && text == other.text; }
};

class RecentCatalogues {
public:
    static constexpr std::size_t kKept = 5;

    explicit RecentCatalogues(std::string path = "recent.txt") : path_(std::move(path)) {}

    // Reads the file: one "file PATH" or "server TEXT" line a catalogue, newest
    // first; other lines are dropped. A missing file is an empty list.
    void load();
    const std::vector<RecentCatalogue>& entries() const { return entries_; }

    // Puts the catalogue first (moved there when it is listed already), keeps
    // the newest kKept, and writes the file whole under another name and renames
    // it, so a crash never leaves half a list. False with `error` when it cannot
    // be written (the list in memory has the catalogue all the same). A text
    // that holds a line break is not kept.
    bool add(const RecentCatalogue& catalogue, std::string& error);

private:
    std::string path_;
    std::vector<RecentCatalogue> entries_;
};
