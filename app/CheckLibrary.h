// The "File/Check Library" command: finds catalogued files that are gone from
// the disk, lists them, and removes them from the catalogue when asked.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/DatabaseCalls.h"

class Fl_Widget;

// A catalogued file whose check did not find a regular file.
struct CheckedFile {
    CataloguedFile file;
    std::string finding;             // "missing", "not a regular file", or why its status could not be had
    bool belowAbsentFolder = false;  // gone with its whole folder (see AbsentFolder)
};

// The highest folder above missing files that is itself missing or empty, as
// a drive or share that is not connected leaves its mount point, with the
// number of missing files below it.
struct AbsentFolder {
    std::string folder;
    std::size_t files = 0;
};

// What the check found: files that are gone (or no longer regular files), and
// files whose status could not be had (an unreachable share, say), which are
// neither present nor known to be gone.
struct LibraryCheck {
    std::size_t checked = 0;
    std::vector<CheckedFile> missing;
    std::vector<CheckedFile> unchecked;
    std::vector<AbsentFolder> absentFolders;  // by folder name
};

// What the window and the console say of an absent folder.
std::string absentFolderText(const AbsentFolder& absent);

// Looks at every file's location on the disk.
LibraryCheck checkLibrary(const std::vector<CataloguedFile>& files);

// Re-reads "Files" and "Tags" from the catalogue, as after an import.
void reloadLists();

// Menu "File/Check Library": checks the open catalogue and shows the result
// in the window "Check Library".
void checkLibraryCallback(Fl_Widget* widget, void* data);

// Asks a question with two buttons, or three when button2 is not null; the
// number of the button pressed (0 when the question is closed).
using LibraryQuestion =
    std::function<int(const char* message, const char* button0, const char* button1, const char* button2)>;
// Replace the confirmation of "Remove from Catalogue" (tests answer it); an
// empty function restores fl_choice.
void setLibraryQuestion(LibraryQuestion question);
