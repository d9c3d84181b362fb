// The import behind "File/Run File Loader": walk, then hand the paths to the catalogue.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class DatabaseCalls;

class RunSTLGrab {
public:
    virtual ~RunSTLGrab() = default;

    // Resets filesProcessed, walks topFolder (counting every regular file in
    // filesProcessed) and registers what it found in the catalogue, with the
    // memory use before and after the walk on the console. Truncates
    // "output.txt" in the working folder and leaves it empty. 0 when the batch
    // was stored (or held nothing new), 1 when nothing of it was
    // (catalogue.lastWriteFailure() says why).
    int run(std::u16string topFolder, DatabaseCalls& catalogue, std::atomic<std::int32_t>& filesProcessed);
};

// "Memory Usage (in KB): N KB" for this process's working set; nothing when
// the system does not tell.
void printMemoryUsage();
