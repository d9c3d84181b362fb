// The names a walk leaves alone: one process-wide setting, chosen once at
// start-up from config.ini ([Library] ignore) and read by every walk.
#pragma once

#include <string>
#include <vector>

// True when name matches the shell glob pattern whole: "*" any run of
// characters, "?" one character, "[abc]", "[a-z]" and "[!abc]" one of (or
// none of) a set; every other character stands for itself, letter case
// included. A "[" without its "]" stands for itself.
bool globMatches(const std::u16string& pattern, const std::u16string& name);

// The patterns of a blank-separated list, in order, each once.
std::vector<std::u16string> ignorePatternsFrom(const std::string& list);

// Chosen once at start-up, before any walk runs; none by default.
void setIgnorePatterns(std::vector<std::u16string> patterns);
const std::vector<std::u16string>& ignorePatterns();

// True when a folder or file of this name is to be left out of a walk.
bool isIgnoredName(const std::u16string& name);
