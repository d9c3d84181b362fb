// The import behind "File/Run File Loader": walk, then hand the paths to the catalogue.
#pragma once

#include <string>

class RunSTLGrab {
public:
    virtual ~RunSTLGrab() = default;

    // Resets filesProcessed, walks topFolder and registers what it found in
    // databaseCalls, with the memory use before and after the walk on the console.
    // Truncates "output.txt" in the working folder and leaves it empty.
    // 0 when the batch was stored, non-zero when nothing of it was
    // (databaseCalls->lastWriteFailure() says why).
    int run(std::u16string topFolder);
};

// "Memory Usage (in KB): N KB" for this process's working set; nothing when
// the system does not tell.
void printMemoryUsage();
