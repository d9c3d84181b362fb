// Turning the pending batch of an import into files, folder tags and links.
#include <unordered_set>

#include "catalogue/DatabaseCalls.h"
#include "catalogue/FolderTagging.h"
#include "catalogue/WriteScope.h"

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

    int result = 0;
    {
        WriteScope write(*this, "importBatch", "nothing of this import was stored");
        storePendingBatch(write);
        result = write.finish();
    }

    pendingFiles.clear();
    pendingTags.clear();
    pendingPaths.clear();
    return result;
}

void DatabaseCalls::storePendingBatch(WriteScope& write) {
    // An empty batch writes nothing, so it needs no write lock (a read-only
    // catalogue can be re-imported without a failure).
    if (!pendingPaths.empty() && !write.begin()) return;
    // The links need the file and tag rows of the first two steps; after a
    // failed step the batch is lost anyway, so the others are not tried.
    if (insertFiles() || write.failed()) return;
    if (insertTags() || write.failed()) return;
    insertFileTagIntersections();
}
