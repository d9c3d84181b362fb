#include "ui/FileList.h"

#include <FL/Fl_Input.H>

#include <algorithm>

#include "ui/AppState.h"
#include "core/TextConversion.h"
#include "catalogue/DatabaseCalls.h"
#include "ui/FileListBrowser.h"

namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

void fillFileBrowser(std::vector<FileEntry>& files) {
    fileBrowser->list(files);
    // Every refill names new entries on the old line numbers, so a recorded
    // selection would point at files the user never chose.
    selectedFileLines.clear();
    displayedFiles = &files;
}

void showFiles(std::vector<FileEntry> files) {
    allFiles = std::move(files);
    fillFileBrowser(allFiles);
}

void refreshFileBrowser() {
    fillFileBrowser(allFiles);
}

void refillShownFiles() {
    if (selectedTags.empty() && (fileFilterInput == nullptr || fileFilterInput->size() == 0))
        refreshFileBrowser();
    else
        fileFilterCallback(fileFilterInput, nullptr);
}

bool nameContainsFolded(const std::string& name, const std::string& loweredPattern) {
    if (loweredPattern.empty()) return true;
    if (loweredPattern.size() > name.size()) return false;
    // Folding while comparing spares a lower-cased copy of every name.
    return std::search(name.begin(), name.end(), loweredPattern.begin(), loweredPattern.end(),
                       [](char fromName, char fromPattern) { return foldAscii(fromName) == fromPattern; }) !=
           name.end();
}

void fileFilterCallback(Fl_Widget*, void*) {
    const std::string pattern = toLower(fileFilterInput->value());
    // Clearing the filter is the moment to pick up files registered since the last read.
    if (pattern.empty()) databaseCalls->readAllFiles(allFiles);
    // A catalogue that did not answer (a server out of reach, which the
    // window is told of) leaves the list as it was.
    if (databaseCalls->lastReadFailed()) return;

    // Kept from keystroke to keystroke so its strings are reused.
    static std::vector<FileEntry> taggedFiles;
    if (!selectedTags.empty()) databaseCalls->readFilesByTags(selectedTags, taggedFiles);
    if (databaseCalls->lastReadFailed()) return;
    const std::vector<FileEntry>& candidates = selectedTags.empty() ? allFiles : taggedFiles;

    // Matches overwrite the previous result in place: its strings keep their
    // buffers, which spares an allocation per match on every keystroke.
    std::size_t matches = 0;
    for (const FileEntry& candidate : candidates) {
        if (!nameContainsFolded(candidate.fileName, pattern)) continue;
        if (matches < filteredFiles.size())
            filteredFiles[matches] = candidate;
        else
            filteredFiles.push_back(candidate);
        ++matches;
    }
    filteredFiles.resize(matches);
    fillFileBrowser(filteredFiles);
}
