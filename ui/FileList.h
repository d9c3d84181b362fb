// The "Files" list and the "File Filter:" input.
#pragma once

#include <string>
#include <vector>

#include "core/FileEntry.h"

class Fl_Widget;

// Replaces allFiles by files and lists them; displayedFiles -> allFiles.
void showFiles(std::vector<FileEntry> files);

// Lists allFiles again; displayedFiles -> allFiles.
void refreshFileBrowser();

// Lists allFiles again as "File Filter:" and "Selected Tags" narrow it, so the
// list never disagrees with them on screen (after an import, a library check).
void refillShownFiles();

// Lists files (which must be allFiles or filteredFiles) and makes
// displayedFiles designate it. Every refill of "Files" goes through here, so
// each one also forgets the recorded file selection.
void fillFileBrowser(std::vector<FileEntry>& files);

// True when loweredPattern occurs in name with ASCII letters of name folded
// to lower case; other bytes must match exactly. An empty pattern matches.
bool nameContainsFolded(const std::string& name, const std::string& loweredPattern);

// "File Filter:" input: narrows the list on every edit.
void fileFilterCallback(Fl_Widget* widget, void* data);
