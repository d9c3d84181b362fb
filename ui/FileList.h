// The "Files" list and the "File Filter:" input.
#pragma once

#include <string>
#include <vector>

#include "core/FileEntry.h"

class Fl_Widget;

// Replaces allFiles by files and lists them; shownFiles() -> allFiles.
void showFiles(std::vector<FileEntry> files);

// Lists allFiles again; shownFiles() -> allFiles.
void refreshFileBrowser();

// Lists allFiles again as "File Filter:" and "Selected Tags" narrow it, so the
// list never disagrees with them on screen (after an import, a library check).
void refillShownFiles();

// Lists files (which must be allFiles or filteredFiles) and makes it the
// session's shown list. Every refill of "Files" goes through here, so
// each one also forgets the recorded file selection.
void fillFileBrowser(std::vector<FileEntry>& files);

// "File Filter:" input: narrows the list on every edit.
void fileFilterCallback(Fl_Widget* widget, void* data);
