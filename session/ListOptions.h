// The rules the list options follow: "any" or "all" of the selected tags
// from config.ini, natural name order, the folder part of a location for the
// file filter. The options themselves are the session's ListModel fields.
#pragma once

#include <string>
#include <vector>

#include "core/FileEntry.h"

class DatabaseCalls;

// Which files the selected tags narrow to: those carrying any of them, or all.
enum class TagMatch { Any, All };

// "any" or "all" ([View] match); anything else is reported and gives "any".
TagMatch tagMatchFrom(const std::string& value);
// "on" or "off"; anything else is reported and gives fallback.
bool switchFrom(const std::string& key, const std::string& value, bool fallback);

// Natural order of names: case-insensitive (ASCII and the cased letters of
// Latin-1, Latin Extended-A, Greek and Cyrillic), runs of digits by their
// value ("part2" before "part10"); names equal that way keep a fixed order
// by their bytes.
bool naturalLess(const std::string& a, const std::string& b);
bool naturalLess(const std::u16string& a, const std::u16string& b);

// In natural order by file name; nothing moves when the list is in order
// already (so a refill per keystroke costs one pass).
void orderFiles(std::vector<FileEntry>& files);
// Every file into files (DatabaseCalls::readAllFiles), in natural order when
// sorted; a reading that failed leaves files as they were.
void readAllFilesInOrder(DatabaseCalls& calls, std::vector<FileEntry>& files, bool sorted);
// Tag names in natural order.
void orderTags(std::vector<std::u16string>& tags);

// True when the folder part of location (before its last '/' or '\\')
// contains loweredPattern, ASCII letters folded as the file filter folds them.
bool folderContainsFolded(const std::string& location, const std::string& loweredPattern);
