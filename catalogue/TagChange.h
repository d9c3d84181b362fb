// What one tag edit changed in the catalogue (the rows it added and removed),
// kept so that the edit can be undone, and what an undo could not put back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TagLink {
    long long fileUID = 0;
    long long tagUID = 0;
    bool operator==(const TagLink& other) const { return fileUID == other.fileUID && tagUID == other.tagUID; }
};

struct TagRow {
    long long tagUID = 0;
    std::string name;  // UTF-8, as stored
    bool operator==(const TagRow& other) const { return tagUID == other.tagUID && name == other.name; }
};

struct TagRenaming {
    long long tagUID = 0;
    std::string from, to;
};

struct TagChange {
    enum class Kind { Nothing, AddTags, RemoveTags, Rename, Merge, Delete };
    Kind kind = Kind::Nothing;
    explicit TagChange(Kind what = Kind::Nothing) : kind(what) {}
    std::vector<TagRow> addedTags;
    std::vector<TagRow> removedTags;
    std::vector<TagLink> addedLinks;
    std::vector<TagLink> removedLinks;
    std::vector<TagRenaming> renamed;

    bool empty() const {
        return addedTags.empty() && removedTags.empty() && addedLinks.empty() && removedLinks.empty() &&
               renamed.empty();
    }
};

// The typed tags' rows and their links to the chosen files, read before and
// after an Add Tags save: what the save added is the difference.
struct TagSnapshot {
    std::vector<TagRow> tags;
    std::vector<TagLink> links;
};
// The rows and links of after that before lacks, into change.
void recordAdded(const TagSnapshot& before, const TagSnapshot& after, TagChange& change);

// What an undo left as another program made it: nothing of it is changed.
struct UndoShortfall {
    std::size_t tagsNotRestored = 0;   // a deleted tag whose name another tag took meanwhile
    std::size_t linksNotRestored = 0;  // a link whose file or tag is gone
    std::size_t namesNotRestored = 0;  // a renamed tag renamed or deleted again, or its old name taken
    std::size_t tagsKept = 0;          // an added tag another program linked a file to meanwhile

    bool none() const { return tagsNotRestored + linksNotRestored + namesNotRestored + tagsKept == 0; }
    // In words for the window ("2 links could not be put back: ..."); empty when none.
    std::string words() const;
};

// One tag name with how many of the files asked about carry it.
struct TagCount {
    std::string name;
    long long files = 0;
};

// Why newName cannot replace oldName (both UTF-8, newName trimmed as Add Tags
// trims), in words for the window; empty when it can.
std::string renameRefusal(const std::string& oldName, const std::string& newName);
// newName trimmed of the blanks Add Tags trims from a typed tag.
std::string trimTagName(const std::string& newName);
