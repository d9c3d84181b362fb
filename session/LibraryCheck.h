// Check Library's check: which catalogued files are gone from the disk,
// grouped below the folders that went with them, and the texts every front
// end says of it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "catalogue/DatabaseCalls.h"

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

// "N catalogued files are missing." and the like; one line for the whole check.
std::string summaryText(const LibraryCheck& check);

// "N thing(s)" with the singular or plural noun.
std::string countText(std::size_t count, const char* one, const char* many);

// How many missing files lie below absent folders.
std::size_t filesBelowAbsentFolders(const LibraryCheck& check);

// The removal question: plain when no missing file lies below an absent
// folder, else naming those folders (and "Remove Others" when offered).
std::string removalQuestion(const LibraryCheck& check);
