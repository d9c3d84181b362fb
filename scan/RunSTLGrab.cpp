#include "scan/RunSTLGrab.h"

#include <fstream>
#include <iostream>
#include <vector>

#include "ui/AppState.h"
#include "catalogue/DatabaseCalls.h"
#include "platform/Platform.h"
#include "scan/FileIterator.h"

void printMemoryUsage() {
    if (const auto bytes = platform::workingSetBytes()) {
        std::cout << "Memory Usage (in KB): " << *bytes / 1024 << " KB" << std::endl;
    }
}

int RunSTLGrab::run(std::u16string topFolder) {
    filesProcessed = 0;
    // The walk keeps no report lines, so the file is only ever emptied; it
    // stays for whoever reads it after an import.
    std::ofstream output("output.txt", std::ios::out | std::ios::trunc);
    printMemoryUsage();
    std::vector<std::u16string> foundFiles;
    FileIterator().walk(std::move(topFolder), filesProcessed, foundFiles);
    printMemoryUsage();
    // The list is not needed after this, so it is handed over, not copied.
    databaseCalls->registerFoundFiles(std::move(foundFiles));
    const int stored = databaseCalls->processPendingFiles();
    if (output.is_open()) {
        output.close();
    } else {
        std::cerr << "Unable to open file" << std::endl;
    }
    std::cout << "At end of STL File Grab" << std::endl;
    return stored;
}
