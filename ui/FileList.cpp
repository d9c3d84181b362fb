#include "ui/FileList.h"

#include <FL/Fl_Multi_Browser.H>

#include "app/AppState.h"

namespace {

// Every refill names new entries on the old line numbers, so a recorded
// selection would point at files the user never chose.
void fillFileBrowser(const std::vector<FileEntry>& files) {
    fileBrowser->clear();
    for (const FileEntry& entry : files) fileBrowser->add(entry.fileName.c_str());
    selectedFileLines.clear();
    fileBrowser->redraw();
}

}  // namespace

void showFiles(std::vector<FileEntry> files) {
    allFiles = std::move(files);
    fillFileBrowser(allFiles);
    displayedFiles = &allFiles;
}

void refreshFileBrowser() {
    fillFileBrowser(allFiles);
    displayedFiles = &allFiles;
}

// Placeholder until the browsing panel lands.
void fileFilterCallback(Fl_Widget*, void*) {}
