// Turning the pending batch of an import into files, folder tags and links.
#include <unordered_set>

#include "catalogue/DatabaseCalls.h"
#include "catalogue/FolderTagging.h"
#include "catalogue/Statement.h"
#include "catalogue/WriteScope.h"

int DatabaseCalls::processPendingFiles() {
    int result = 0;
    {
        WriteScope write(*this, "importBatch", "nothing of this import was stored");
        storePendingBatch(write);
        result = write.finish();
    }

    discardPendingFiles();
    return result;
}

void DatabaseCalls::discardPendingFiles() {
    pendingFiles.clear();
    pendingTags.clear();
    pendingPaths.clear();
    registeredVersion.reset();
}

namespace {

int runBusyHook(void* hook) {
    return (*static_cast<std::function<bool()>*>(hook))() ? 1 : 0;
}

}  // namespace

void DatabaseCalls::whileBusy(std::function<bool()> hook) {
    busyHook = std::move(hook);
    if (db == nullptr) return;
    if (busyHook)
        sqlite3_progress_handler(db, 1000, runBusyHook, &busyHook);
    else
        sqlite3_progress_handler(db, 0, nullptr, nullptr);
}

void DatabaseCalls::planPendingBatch() {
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
}

void DatabaseCalls::storePendingBatch(WriteScope& write) {
    // An empty batch writes nothing, so it needs no write lock (a read-only
    // catalogue can be re-imported without a failure).
    if (!pendingPaths.empty()) {
        if (!write.begin()) return;
        if (!registeredVersion) {
            write.fail(
                "The catalogue could not be read, so new files could not be told from those it holds; nothing of "
                "this import was stored. Try again.");
            return;
        }
        if (dataVersion(db) != *registeredVersion &&
            !dropCatalogued(pendingPaths, "Failed to read the catalogue again: ")) {
            write.fail("The catalogue could not be read again; nothing of this import was stored. Try again.");
            return;
        }
    }
    planPendingBatch();
    // The links need the file and tag rows of the first two steps; after a
    // failed step the batch is lost anyway, so the others are not tried.
    if (insertFiles() || write.failed()) return;
    if (insertTags() || write.failed()) return;
    if (insertFileTagIntersections()) return;
}
