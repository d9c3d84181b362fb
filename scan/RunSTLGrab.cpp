#include "scan/RunSTLGrab.h"

#include <algorithm>
#include <fstream>
#include <unordered_set>
#include <vector>

#include "catalogue/DatabaseCalls.h"
#include "catalogue/FolderTagging.h"
#include "platform/Platform.h"
#include "scan/ArchiveMembers.h"
#include "scan/FileIterator.h"
#include "scan/FollowMoves.h"
#include "scan/ImportWatcher.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"

void printMemoryUsage() {
    if (const auto bytes = platform::workingSetBytes()) {
        console::out("Memory Usage (in KB): " + std::to_string(*bytes / 1024) + " KB");
    }
}

namespace {

// Moves the plan's files that are catalogued files found at a new place (one
// write), and plans the others again, so the moved ones are not added twice.
// false when the move write failed: then nothing is stored.
bool followMoves(BatchPlan& plan, DatabaseCalls& catalogue) {
    if (!plan.catalogueRead || plan.empty()) return true;
    const std::vector<CatalogueMove> moves = findMoves(plan.files, catalogue.store(), plan.pathForm);
    if (moves.empty()) return true;
    if (catalogue.store().moveFiles(moves) != kCatalogueDone) return false;
    std::unordered_set<std::u16string> movedTo;
    for (const CatalogueMove& move : moves) movedTo.insert(move.newLocation);
    std::vector<std::u16string> rest;
    for (const PlannedFile& file : plan.files) {
        if (movedTo.count(file.location) == 0) rest.push_back(file.location);
    }
    plan = catalogue.registerFoundFiles(std::move(rest));
    console::out("Moved files: " + std::to_string(moves.size()));
    return true;
}

// The batch into the catalogue unless the watcher stops it first. A stop
// during the write interrupts it: the write lands whole or not at all.
int storeBatch(std::vector<std::u16string> foundFiles, DatabaseCalls& catalogue,
               std::atomic<std::int32_t>& filesProcessed, ImportWatcher* watcher) {
    // The list is not needed after this, so it is handed over, not copied.
    if (watcher == nullptr) {
        BatchPlan plan = catalogue.registerFoundFiles(std::move(foundFiles));
        if (!followMoves(plan, catalogue)) return kCatalogueFailed;
        return catalogue.processPendingFiles(plan);
    }
    const std::int32_t seen = filesProcessed.load();
    const auto models = static_cast<std::int32_t>(std::count_if(
        foundFiles.begin(), foundFiles.end(), [](const std::u16string& path) { return isModelFile(path); }));
    if (!watcher->keepGoing(ImportWatcher::Phase::Storing, seen, models)) return kImportCancelled;
    BatchPlan plan = catalogue.registerFoundFiles(std::move(foundFiles));
    if (!watcher->keepGoing(ImportWatcher::Phase::Storing, seen, models)) return kImportCancelled;
    if (!followMoves(plan, catalogue)) return kCatalogueFailed;
    bool stopped = false;
    bool waiting = false;
    auto keepGoing = [&] {
        const auto phase = waiting ? ImportWatcher::Phase::Waiting : ImportWatcher::Phase::Storing;
        stopped = stopped || !watcher->keepGoing(phase, seen, models);
        return stopped;
    };
    catalogue.whileBusy(keepGoing);
    // With a window the user decides how long to wait for another import.
    catalogue.setImportWait({watcher->waitLimitMs(), [&](bool nowWaiting) {
                                 waiting = nowWaiting;
                                 keepGoing();
                             }});
    const int stored = catalogue.processPendingFiles(plan);
    catalogue.whileBusy(nullptr);
    catalogue.setImportWait({});
    return stopped && stored != kImportStored ? static_cast<int>(kImportCancelled) : stored;
}

}  // namespace

int RunSTLGrab::run(std::u16string topFolder, DatabaseCalls& catalogue, std::atomic<std::int32_t>& filesProcessed,
                    ImportWatcher* watcher) {
    filesProcessed = 0;
    // The walk keeps no report lines, so the file is only ever emptied; it
    // stays for whoever reads it after an import.
    std::ofstream output(diagnostics::pathOf("output.txt"), std::ios::out | std::ios::trunc | std::ios::binary);
    printMemoryUsage();
    std::vector<std::u16string> foundFiles;
    const platform::PathForm form = catalogue.pathForm;
    if (catalogue.folderTagsFromChosen)
        catalogue.pathForm = chosenFolderForm(platform::nativePathForm().prefix + topFolder, form);
    // The archives looked into are walked up to as files, then stand for their members.
    bool walked = FileIterator().walk(std::move(topFolder), filesProcessed, foundFiles, watcher,
                                      archiveKinds().empty() ? isModelFile : isModelOrArchiveFile);
    walked = walked && expandArchives(foundFiles, catalogue.pathForm, watcher, filesProcessed.load());
    printMemoryUsage();
    const int stored = walked ? storeBatch(std::move(foundFiles), catalogue, filesProcessed, watcher)
                              : static_cast<int>(kImportCancelled);
    catalogue.pathForm = form;
    if (output.is_open()) {
        output.close();
    } else {
        console::err("Unable to open file");
    }
    if (stored == kImportCancelled) {
        console::out("Import cancelled: nothing was stored.");
        return stored;
    }
    console::out("At end of STL File Grab");
    return stored;
}
