// Turning the pending batch of an import into files, folder tags and links.
#include <unordered_set>

#include "catalogue/DatabaseCalls.h"
#include "catalogue/FolderTagging.h"

int DatabaseCalls::processPendingFiles() {
    std::unordered_set<std::u16string> taken;
    pendingFiles.reserve(pendingPaths.size());
    for (const auto& path : pendingPaths) {
        std::u16string fileName = fileNameOf(path, pathForm);
        for (auto& piece : splitPathPieces(path, pathForm)) {
            if (piece.empty() || piece == fileName || taken.count(piece) != 0) continue;
            taken.insert(piece);
            pendingTags.push_back(std::move(piece));
        }
        pendingFiles.emplace_back(std::move(fileName), path);
    }
    taken.clear();

    // Each step runs whatever the one before achieved; the links need the file
    // and tag rows of the first two.
    insertFiles();
    insertTags();
    insertFileTagIntersections();

    pendingFiles.clear();
    pendingTags.clear();
    pendingPaths.clear();
    return 0;
}
