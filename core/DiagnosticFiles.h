// The fixed-name files an import leaves for whoever looks after the program
// ("insertFilesDebugLog.txt", "intersect.sql", "output.txt", ...).
#pragma once

#include <string>

namespace diagnostics {

// Where they are written: the working folder, unless a caller (a test, a
// benchmark) names another folder; "" gives the working folder back.
void setFolder(std::string folder);

// The path to open for the file of that name.
std::string pathOf(const char* name);

}  // namespace diagnostics
