/*
 * Recognises catalogued files that were moved or renamed, by pairing a file gone from its place
 * with a new file of the same size and sampled hash. Each step narrows what the next must touch:
 * stored sizes filter the new files, their sizes filter the catalogue, and new files are read only
 * if something missing has their size. A pair counts only when it is unambiguous, and the result
 * describes the changes without writing them to the store.
 */
#include "scan/FollowMoves.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/FolderTagging.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "scan/FileHashing.h"

namespace {

using Identity = std::pair<std::uint64_t, std::pair<std::uint64_t, std::uint64_t>>;

Identity identityOf(const Fingerprint& fingerprint) {
    return {fingerprint.size, {fingerprint.sample.high, fingerprint.sample.low}};
}

// Who has one content: the catalogued files gone from their place, those
// still there, and the new files.
struct Holders {
    std::vector<const CataloguedFile*> missing;
    int present = 0;
    std::vector<const PlannedFile*> found;
};

CatalogueMove moveOf(const CataloguedFile& file, const PlannedFile& found, const platform::PathForm& form) {
    CatalogueMove move;
    move.fileUID = file.fileUID;
    move.oldLocation = utf8ToWide(file.entry.fileLocation);
    move.newName = found.name;
    move.newLocation = found.location;
    // Folders both places share keep their links as they are (a link the
    // user removed stays removed); only the difference is written.
    const std::vector<std::u16string> newTags = folderTagsOf(found.location, form);
    const std::vector<std::u16string> oldTags = folderTagsOf(move.oldLocation, form);
    const auto lacks = [](const std::vector<std::u16string>& tags, const std::u16string& tag) {
        return std::find(tags.begin(), tags.end(), tag) == tags.end();
    };
    // For old tags Toys, Cars and new tags Toys, Trains this adds Trains and drops Cars; Toys
    // appears in neither list.
    for (const auto& tag : newTags) {
        if (lacks(oldTags, tag)) move.addTags.push_back(tag);
    }
    for (const auto& tag : oldTags) {
        if (lacks(newTags, tag)) move.dropTags.push_back(tag);
    }
    return move;
}

}  // namespace

std::vector<CatalogueMove> findMoves(const std::vector<PlannedFile>& newFiles, CatalogueStore& store,
                                     const platform::PathForm& form) {
    if (newFiles.empty() || !store.keepsFingerprints()) return {};
    // Cheapest first: a catalogue without fingerprints (a first import) asks
    // nothing of the disk; then only new files of a stored size are candidates,
    // and only catalogued files of a candidate's size are looked at.
    std::unordered_map<long long, Fingerprint> stored;
    std::unordered_set<std::uint64_t> storedSizes;
    if (!store.readFingerprints([&](long long fileUID, const Fingerprint& fingerprint) {
            stored.emplace(fileUID, fingerprint);
            storedSizes.insert(fingerprint.size);
        }))
        return {};
    if (stored.empty()) return {};
    // The pointers here and in holders lead into newFiles and catalogued, so neither may change
    // before the moves are built.
    std::unordered_map<std::uint64_t, std::vector<const PlannedFile*>> newBySize;
    for (const PlannedFile& file : newFiles) {
        const auto stamp = platform::stampOfPath(wideToUtf8(file.location));
        if (stamp && storedSizes.count(stamp->size) != 0) newBySize[stamp->size].push_back(&file);
    }
    if (newBySize.empty()) return {};
    const auto catalogued = store.getCataloguedFiles();
    if (!catalogued) return {};
    std::map<Identity, Holders> holders;
    std::unordered_set<std::uint64_t> missingSizes;
    for (const CataloguedFile& file : *catalogued) {
        const auto fingerprint = stored.find(file.fileUID);
        if (fingerprint == stored.end() || newBySize.count(fingerprint->second.size) == 0) continue;
        Holders& holder = holders[identityOf(fingerprint->second)];
        // Only a definite NotFound makes a file missing. One whose status query fails in another
        // way counts as present, so a read error blocks a move rather than inventing one.
        if (platform::statusOf(file.entry.fileLocation).kind == platform::EntryKind::NotFound) {
            holder.missing.push_back(&file);
            missingSizes.insert(fingerprint->second.size);
        } else {
            ++holder.present;
        }
    }
    // A set of sizes, so each new file is read once at most, however many missing files share its
    // size.
    for (const std::uint64_t size : missingSizes) {
        for (const PlannedFile* file : newBySize[size]) {
            const FingerprintReading reading = readFingerprint(wideToUtf8(file->location));
            if (!reading.fingerprint) continue;
            const auto holder = holders.find(identityOf(*reading.fingerprint));
            if (holder != holders.end()) holder->second.found.push_back(file);
        }
    }
    std::vector<CatalogueMove> moves;
    for (const auto& [identity, holder] : holders) {
        // One missing and one found make a move. With a catalogued copy still present the new file
        // is just another copy, and with two missing or two found there is no telling which
        // belongs to which, so nothing is returned for that content.
        if (holder.missing.size() == 1 && holder.found.size() == 1 && holder.present == 0)
            moves.push_back(moveOf(*holder.missing.front(), *holder.found.front(), form));
    }
    return moves;
}
