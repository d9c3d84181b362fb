#include "scan/RunSTLGrab.h"

#include <fstream>
#include <vector>

#include "catalogue/DatabaseCalls.h"
#include "platform/Platform.h"
#include "scan/FileIterator.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"

void printMemoryUsage() {
    if (const auto bytes = platform::workingSetBytes()) {
        console::out("Memory Usage (in KB): " + std::to_string(*bytes / 1024) + " KB");
    }
}

int RunSTLGrab::run(std::u16string topFolder, DatabaseCalls& catalogue, std::atomic<std::int32_t>& filesProcessed) {
    filesProcessed = 0;
    // The walk keeps no report lines, so the file is only ever emptied; it
    // stays for whoever reads it after an import.
    std::ofstream output(diagnostics::pathOf("output.txt"), std::ios::out | std::ios::trunc);
    printMemoryUsage();
    std::vector<std::u16string> foundFiles;
    FileIterator().walk(std::move(topFolder), filesProcessed, foundFiles);
    printMemoryUsage();
    // The list is not needed after this, so it is handed over, not copied.
    catalogue.registerFoundFiles(std::move(foundFiles));
    const int stored = catalogue.processPendingFiles();
    if (output.is_open()) {
        output.close();
    } else {
        console::err("Unable to open file");
    }
    console::out("At end of STL File Grab");
    return stored;
}
