#include "ui/FileList.h"

#include <FL/Fl_Input.H>

#include "session/Session.h"
#include "ui/AppState.h"
#include "ui/FileListBrowser.h"

void fillFileBrowser(std::vector<FileEntry>& files) {
    session().list.shown = &files == &allFiles ? ShownList::All : ShownList::Filtered;
    // Every refill names new entries on the old line numbers, so a recorded
    // selection would point at files the user never chose.
    selectedFileLines.clear();
    fileBrowser->list(shownFiles());
}

void showFiles(std::vector<FileEntry> files) {
    allFiles = std::move(files);
    if (session().list.sortFiles) orderFiles(allFiles);
    fillFileBrowser(allFiles);
}

void refreshFileBrowser() {
    if (session().list.sortFiles) orderFiles(allFiles);  // in order already, unless set from outside
    fillFileBrowser(allFiles);
}

void refillShownFiles() {
    if (selectedTags.empty() && (fileFilterInput == nullptr || fileFilterInput->size() == 0))
        refreshFileBrowser();
    else
        fileFilterCallback(fileFilterInput, nullptr);
}

void fileFilterCallback(Fl_Widget*, void*) {
    // A catalogue that did not answer (a server out of reach, which the
    // window is told of) leaves the list as it was.
    if (!session().filterFiles(fileFilterInput->value())) return;
    fillFileBrowser(filteredFiles);
}
