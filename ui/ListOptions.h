// How the lists are read and ordered: "any" or "all" of the selected tags,
// natural name order, and whether the file filter looks at folders too. Plain
// code without the toolkit; the window's menus and choice only set these.
#pragma once

#include <string>
#include <vector>

#include "core/FileEntry.h"

class DatabaseCalls;

enum class TagMatch { Any, All };

struct ListOptions {
    TagMatch match = TagMatch::Any;  // without the key: files carrying any selected tag
    bool sortFiles = false;          // without the keys: catalogue order
    bool sortTags = false;
    bool filterFolders = false;  // the file filter also matches the folder part of a location
};

// The options of this run; config.ini's [View] keys set them at start-up.
ListOptions& listOptions();

// "any" or "all" ([View] match); anything else is reported and gives "any".
TagMatch tagMatchFrom(const std::string& value);
// "on" or "off"; anything else is reported and gives fallback.
bool switchFrom(const std::string& key, const std::string& value, bool fallback);

// The files the selected tags give under the run's match: any or all of them.
void readFilesOfSelectedTags(DatabaseCalls& calls, const std::vector<std::string>& tags, std::vector<FileEntry>& files);

// Natural order of names: case-insensitive (ASCII and the cased letters of
// Latin-1, Latin Extended-A, Greek and Cyrillic), runs of digits by their
// value ("part2" before "part10"); names equal that way keep a fixed order
// by their bytes.
bool naturalLess(const std::string& a, const std::string& b);
bool naturalLess(const std::u16string& a, const std::u16string& b);

// In natural order by file name, when sortFiles is on; nothing moves when it
// is off or the list is in order already (so a refill per keystroke costs one pass).
void orderFiles(std::vector<FileEntry>& files);
// Every file into files (DatabaseCalls::readAllFiles), in natural order when
// sortFiles is on; a reading that failed leaves files as they were.
void readAllFilesInOrder(DatabaseCalls& calls, std::vector<FileEntry>& files);
// The same for tag names, when sortTags is on.
void orderTags(std::vector<std::u16string>& tags);

// True when the folder part of location (before its last '/' or '\\')
// contains loweredPattern, ASCII letters folded as the file filter folds them.
bool folderContainsFolded(const std::string& location, const std::string& loweredPattern);
