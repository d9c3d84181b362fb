// The "File/Find Duplicates" command: lists the catalogued files with the same
// content, and merges their tags or removes chosen copies from the catalogue.
#pragma once

#include <string>

#include "scan/DuplicateFinder.h"

class Fl_Widget;

// The window's first line: how many groups, and what was not listed.
std::string duplicatesSummaryText(const DuplicateSearch& search);

// Menu "File/Find Duplicates": searches the open catalogue's fingerprints and
// shows the groups in the window "Find Duplicates".
void findDuplicatesCallback(Fl_Widget* widget, void* data);
