#include "scan/RunSTLGrab.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "catalogue/DatabaseCalls.h"
#include "catalogue/FolderTagging.h"
#include "platform/Platform.h"
#include "scan/FileIterator.h"
#include "scan/ImportWatcher.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"

void printMemoryUsage() {
    if (const auto bytes = platform::workingSetBytes()) {
        console::out("Memory Usage (in KB): " + std::to_string(*bytes / 1024) + " KB");
    }
}

namespace {

// The batch into the catalogue unless the watcher stops it first. A stop
// during the write interrupts it: the write lands whole or not at all.
int storeBatch(std::vector<std::u16string> foundFiles, DatabaseCalls& catalogue,
               std::atomic<std::int32_t>& filesProcessed, ImportWatcher* watcher) {
    // The list is not needed after this, so it is handed over, not copied.
    if (watcher == nullptr) return catalogue.importFiles(std::move(foundFiles));
    const std::int32_t seen = filesProcessed.load();
    const auto models = static_cast<std::int32_t>(std::count_if(
        foundFiles.begin(), foundFiles.end(), [](const std::u16string& path) { return isModelFile(path); }));
    if (!watcher->keepGoing(ImportWatcher::Phase::Storing, seen, models)) return kImportCancelled;
    const BatchPlan plan = catalogue.registerFoundFiles(std::move(foundFiles));
    if (!watcher->keepGoing(ImportWatcher::Phase::Storing, seen, models)) return kImportCancelled;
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
    std::ofstream output(diagnostics::pathOf("output.txt"), std::ios::out | std::ios::trunc);
    printMemoryUsage();
    std::vector<std::u16string> foundFiles;
    const platform::PathForm form = catalogue.pathForm;
    if (catalogue.folderTagsFromChosen)
        catalogue.pathForm = chosenFolderForm(platform::nativePathForm().prefix + topFolder, form);
    const bool walked = FileIterator().walk(std::move(topFolder), filesProcessed, foundFiles, watcher, isModelFile);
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
