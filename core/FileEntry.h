#pragma once

#include <string>

// One catalogued file as the file list holds it; both fields UTF-8.
struct FileEntry {
    std::string fileName;      // name with extension, the text shown in "Files"
    std::string fileLocation;  // full path as the walk recorded it
};

inline bool operator==(const FileEntry& a, const FileEntry& b) {
    return a.fileName == b.fileName && a.fileLocation == b.fileLocation;
}
