// The import behind "File/Run File Loader": walk, then hand the paths to the catalogue.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class DatabaseCalls;
class ImportWatcher;

// What RunSTLGrab::run did with the batch.
enum ImportResult : int {
    kImportStored = 0,     // stored, or it held nothing new
    kImportLost = 1,       // nothing of it was (catalogue.lastWriteFailure() says why)
    kImportCancelled = 2,  // the watcher stopped it: nothing stored
};

class RunSTLGrab {
public:
    virtual ~RunSTLGrab() = default;

    // Resets filesProcessed, walks topFolder (counting every regular file in
    // filesProcessed) and registers what it found in the catalogue, with the
    // memory use before and after the walk on the console. Truncates
    // "output.txt" in the working folder and leaves it empty. A watcher, if
    // given, hears how far the import is and may stop it at any point before
    // the catalogue write has landed; a stopped import stores nothing and says
    // so on the console.
    int run(std::u16string topFolder, DatabaseCalls& catalogue, std::atomic<std::int32_t>& filesProcessed,
            ImportWatcher* watcher = nullptr);
};

// "Memory Usage (in KB): N KB" for this process's working set; nothing when
// the system does not tell.
void printMemoryUsage();
