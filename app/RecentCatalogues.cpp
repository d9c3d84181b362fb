/*
 * Keeps the list of recently used catalogues, newest first, in a text file with one "file ..." or
 * "server ..." line per entry. load replaces the list in memory with the file's lines, and add
 * puts an entry in front and rewrites the whole file through a temporary one. An add without an
 * earlier load therefore saves a list without the file's older entries.
 */
#include "app/RecentCatalogues.h"

#include <algorithm>
#include <fstream>

#include "platform/Platform.h"

namespace {

constexpr const char* kFileWord = "file ";
constexpr const char* kServerWord = "server ";

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

}  // namespace

void RecentCatalogues::load() {
    entries_.clear();
    if (platform::statusOf(path_).kind != platform::EntryKind::RegularFile) return;
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (entries_.size() < kKept && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "file /m/a.db" gives a File entry with the text "/m/a.db"; a bare "file " has no text
        // and is dropped, as are lines with another first word.
        if (startsWith(line, kFileWord) && line.size() > std::char_traits<char>::length(kFileWord))
            entries_.push_back({RecentCatalogue::Kind::File, line.substr(std::char_traits<char>::length(kFileWord))});
        else if (startsWith(line, kServerWord) && line.size() > std::char_traits<char>::length(kServerWord))
            entries_.push_back(
                {RecentCatalogue::Kind::Server, line.substr(std::char_traits<char>::length(kServerWord))});
    }
}

bool RecentCatalogues::add(const RecentCatalogue& catalogue, std::string& error) {
    // A line break would split the entry into two lines of the file. Such a text is passed over
    // and still counts as success.
    if (catalogue.text.empty() || catalogue.text.find_first_of("\r\n") != std::string::npos) return true;
    // Removing an equal entry first moves it instead of doubling it: adding C to A, B, C gives C,
    // A, B.
    entries_.erase(std::remove(entries_.begin(), entries_.end(), catalogue), entries_.end());
    entries_.insert(entries_.begin(), catalogue);
    if (entries_.size() > kKept) entries_.resize(kKept);

    std::string text;
    for (const RecentCatalogue& entry : entries_)
        text += (entry.kind == RecentCatalogue::Kind::File ? kFileWord : kServerWord) + entry.text + "\n";
    // Readable by the user only: a server's text names its host and role.
    const std::string temporary = path_ + "." + std::to_string(platform::processId()) + ".tmp";
    std::string why;
    platform::removeFile(temporary);  // one a crashed start of this number left
    platform::OpenFile file = platform::createPrivateFile(temporary, why);
    if (!file) {
        error = "Recent catalogues not saved: " + why;
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
    // fclose stands first so that it runs even after a short write, and its result shows failures
    // of buffered data. release() gives up ownership, so the file is not closed twice.
    if (std::fclose(file.release()) != 0 || !written) {
        platform::removeFile(temporary);
        error = "Recent catalogues not saved: write failed: " + temporary;
        return false;
    }
    // The old file stays until this step. After a failure entries_ already holds the new list.
    if (!platform::replaceFile(temporary, path_, why)) {
        platform::removeFile(temporary);
        error = "Recent catalogues not saved: " + why;
        return false;
    }
    return true;
}
