/*
 * Reads INI text into two maps, one from section and key to value and one holding each section's
 * keys in order of first appearance. Loading adds to what the object already holds, and keys ahead
 * of the first header belong to the section with the empty name. get needs only the values, while
 * entries walks the key order to return them as the file listed them.
 */
#include "app/IniFile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>

#include "platform/Platform.h"
#include "core/Console.h"

namespace {
constexpr const char* kBlanks = " \t\n\r\f\v";
}

std::string trim(const std::string& text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

std::optional<int> toInteger(const std::string& text) {
    // strtol stops at the first byte that is not a digit, which is the rule.
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol leaves errno alone on success, so an earlier ERANGE would look like an overflow here.
    // "12px" gives 12, while "px" and 3000000000 give no value.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

bool IniFile::load(const std::string& path) {
    // A folder opens as a stream on Linux (and reads as empty), and a FIFO
    // blocks the open: only a regular file is read.
    std::ifstream file;
    if (platform::statusOf(path).kind == platform::EntryKind::RegularFile) file.open(path);
    if (!file.is_open()) {
        console::err("Error opening file: " + path);
        return false;
    }
    std::string section;
    std::string line;
    while (std::getline(file, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = trim(line.substr(1, line.size() - 2));
            // A header seen again empties its section, so the last block of that name wins. Both
            // maps are cleared together, which keeps the at() calls in entries from throwing.
            sections[section].clear();
            keyOrder[section].clear();
            continue;
        }
        const auto equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = trim(line.substr(0, equals));
        auto& keys = sections[section];
        // This test must come before the assignment below creates the key. For a=1, b=2, a=3 the
        // order stays a, b while a ends as 3.
        if (keys.find(key) == keys.end()) keyOrder[section].push_back(key);
        keys[key] = trim(line.substr(equals + 1));
    }
    return true;
}

std::string IniFile::get(const std::string& section, const std::string& key, const std::string& defaultValue) const {
    const auto found = sections.find(section);
    if (found == sections.end()) return defaultValue;
    const auto value = found->second.find(key);
    // A key present with an empty value yields the empty string, not the default.
    return value == found->second.end() ? defaultValue : value->second;
}

std::vector<std::pair<std::string, std::string>> IniFile::entries(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> result;
    const auto keys = keyOrder.find(section);
    if (keys == keyOrder.end()) return result;
    const auto& values = sections.at(section);
    for (const std::string& key : keys->second) result.emplace_back(key, values.at(key));
    return result;
}
