// The "Files" list and the "File Filter:" input.
#pragma once

#include <vector>

#include "app/FileEntry.h"

class Fl_Widget;

// Replaces allFiles by files and lists them; displayedFiles -> allFiles.
void showFiles(std::vector<FileEntry> files);

// Lists allFiles again; displayedFiles -> allFiles.
void refreshFileBrowser();

// "File Filter:" input: narrows the list on every edit.
void fileFilterCallback(Fl_Widget* widget, void* data);
