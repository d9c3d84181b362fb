/*
 * Helpers around one tag edit: they clean and check a typed name, work out what a save added, and
 * put an undo's leftovers into words. They touch no database and work on values the caller has
 * read. A rename passes through trimTagName() first, because renameRefusal() tests for an empty
 * name and does not trim.
 */
#include "catalogue/TagChange.h"

#include <algorithm>
#include <set>

namespace {

// The blanks Add Tags trims from a typed tag.
bool isTagBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

std::string trimTagName(const std::string& newName) {
    std::size_t first = 0;
    std::size_t last = newName.size();
    while (first < last && isTagBlank(newName[first])) ++first;
    while (last > first && isTagBlank(newName[last - 1])) --last;
    // Blanks inside the name stay: " a b " gives "a b". When all are blanks, first reaches last
    // and the result is empty.
    return newName.substr(first, last - first);
}

std::string renameRefusal(const std::string& oldName, const std::string& newName) {
    if (newName.empty()) return "A tag needs a name: the new name is empty or only blanks.";
    if (newName.find(',') != std::string::npos)
        return "A tag name cannot hold a comma: Add Tags would read it as two tags.";
    // The comparison is exact, so a change of letter case alone is accepted.
    if (newName == oldName) return "The new name is the tag's name already.";
    return {};
}

void recordAdded(const TagSnapshot& before, const TagSnapshot& after, TagChange& change) {
    // Rows match on UID and name together, so a tag whose name changed between the snapshots
    // counts as added. Results are appended; change is not cleared first.
    for (const auto& row : after.tags)
        if (std::find(before.tags.begin(), before.tags.end(), row) == before.tags.end())
            change.addedTags.push_back(row);
    std::set<std::pair<long long, long long>> had;
    for (const auto& link : before.links) had.emplace(link.fileUID, link.tagUID);
    for (const auto& link : after.links)
        if (had.count({link.fileUID, link.tagUID}) == 0) change.addedLinks.push_back(link);
}

std::string UndoShortfall::words() const {
    std::string text;
    const auto add = [&](std::size_t count, const std::string& what) {
        if (count == 0) return;
        // The space goes only between sentences, so a single shortfall has no leading blank.
        text += (text.empty() ? "" : " ") + what;
    };
    add(tagsNotRestored,
        counted(tagsNotRestored, "tag was", "tags were") + " not put back: another tag took the name meanwhile.");
    add(linksNotRestored, counted(linksNotRestored, "link was", "links were") +
                              " not put back: the file or the tag is gone from the catalogue.");
    add(namesNotRestored, counted(namesNotRestored, "tag keeps its", "tags keep their") +
                              " new name: renamed or deleted meanwhile, or the old name is taken.");
    add(tagsKept, counted(tagsKept, "tag was", "tags were") + " kept: another program linked files to it.");
    return text;
}
