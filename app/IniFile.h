// The reader of config.ini: sections of key = value lines.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class IniFile {
public:
    // Reads the file; false (with "Error opening file: <path>" on the error
    // stream) when it is no regular file or cannot be opened. Lines that
    // match no rule are dropped.
    bool load(const std::string& path);

    // The stored value, or defaultValue when the section or key is missing.
    std::string get(const std::string& section, const std::string& key, const std::string& defaultValue) const;

    // A section's entries in the order their keys first appear in the file
    // (a repeated key keeps its place and its last value); empty when missing.
    std::vector<std::pair<std::string, std::string>> entries(const std::string& section) const;

private:
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::map<std::string, std::vector<std::string>> keyOrder;  // per section, keys in file order
};

// Removes leading and trailing " \t\n\r\f\v".
std::string trim(const std::string& text);

// Decimal integer at the start of the text (blanks and one sign allowed,
// anything after the digits ignored). Empty when the text does not start with
// a number or the number does not fit in 32 bits.
std::optional<int> toInteger(const std::string& text);
