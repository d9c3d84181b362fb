// Batch planning: from an import's paths and what the catalogue already holds,
// decide which files are new, which folder tags are new and which links to add.
// Pure code over plain values; no store is touched here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Platform.h"

// One file the batch adds: its name (the last piece of its path) and its full
// path exactly as the walk produced it.
struct PlannedFile {
    std::u16string name;
    std::u16string location;
};

// One link the batch adds, by identity rather than by key (the file has no key
// before the write): the file `files[file]` of the plan to every stored or new
// tag named `linkTagNames[tag]`. A store that holds several rows of one name
// (a file made by another program) links them all; a name without a row gives
// no link.
struct PlannedLink {
    std::uint32_t file;
    std::uint32_t tag;
};

// One import batch, handed from registration to the write. It is a value: the
// catalogue keeps nothing of it between the two steps.
struct BatchPlan {
    // The batch's model files the catalogue did not hold when it was read, in
    // the walk's order. A path found twice stays twice (two rows, as before).
    std::vector<PlannedFile> files;
    // The batch's distinct folder names, in first-seen order, except pieces
    // equal to their own file's name: what the batch registers as tags.
    std::vector<std::u16string> folderTags;
    // Those of folderTags the catalogue did not hold (exact, case-sensitive).
    std::vector<std::u16string> newTags;
    // The distinct tag names the links refer to (every folder of each file's
    // path, a folder named like the file included), and the links themselves,
    // each (file, name) once; for a location the batch holds twice, its links
    // are planned once, for its first entry (a store resolves a location to its
    // last row).
    std::vector<std::u16string> linkTagNames;
    std::vector<PlannedLink> links;
    // Per file, the position in files of the last file with its location
    // (its own when the location is there once): the row a store resolves the
    // location to. A plan made otherwise may leave it empty: a store then looks
    // the locations up.
    std::vector<std::uint32_t> lastOfLocation;
    // False when the catalogue could not be read whole while planning: then new
    // files cannot be told from stored ones and the write must store nothing.
    bool catalogueRead = false;
    // The store's change mark (CatalogueStore::changeMark) when the plan's
    // reading was taken; a store compares it inside its write.
    std::optional<long long> readMark;
    // How the plan's paths are spelled (names and folders were cut by it).
    platform::PathForm pathForm;

    bool empty() const { return files.empty(); }
};

// Collects a batch's paths, hears the catalogue's stored locations and tag
// names one at a time (as a store streams them, UTF-8), and makes the plan.
// Memory follows the batch, not the catalogue: the stored rows are only
// compared, never kept.
class BatchPlanner {
public:
    // modelPaths: the found files that are model files, in the walk's order.
    BatchPlanner(std::vector<std::u16string> modelPaths, platform::PathForm form);

    // A location the catalogue holds: a batch path equal to it (exactly) is not new.
    void storedLocation(std::string_view utf8);
    // Forgets the locations heard so far (a reading that failed half way, to
    // be taken again).
    void forgetStoredLocations();
    // The batch's paths that are new given the locations heard so far.
    std::vector<std::u16string> newPaths() const;

    // A tag name the catalogue holds (only compared: exact, every byte).
    void storedTagName(std::string_view utf8);
    // The plan for the paths not heard as stored, against the tag names heard.
    // It takes the paths: call it once, last.
    BatchPlan plan();

private:
    // Builds utf8Paths, firstOf and positions, at the first stored location heard.
    void indexPaths();
    bool isNew(std::size_t i) const;

    std::vector<std::u16string> paths;
    bool indexed = false;
    std::vector<std::string> utf8Paths;                           // the same paths as a store gives them back
    std::vector<bool> heard;                                      // per path: heard as stored
    std::vector<std::size_t> firstOf;                             // per path: where its first copy stands
    std::unordered_map<std::string_view, std::size_t> positions;  // utf8Paths' entries -> first copy
    std::unordered_set<std::string> tagNames;
    platform::PathForm form;
};

// The plan for paths that are all new, against the stored tag names (UTF-8).
BatchPlan planBatch(std::vector<std::u16string> newPaths, const platform::PathForm& form,
                    const std::unordered_set<std::string>& storedTagNames);

// The pieces of Add Tags' typed text between commas, white space (space, tab,
// line breaks) trimmed from each end; empty pieces dropped, repeats kept.
std::vector<std::u16string> typedTagNames(const std::u16string& text);

// Of the typed names, those not among the stored names and not typed before,
// in typed order: the tags an Add Tags save registers.
std::vector<std::u16string> newTypedTags(const std::vector<std::u16string>& typed,
                                         const std::vector<std::u16string>& storedNames);
