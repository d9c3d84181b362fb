// Conversions between UTF-8 (what FLTK shows and SQLite stores) and UTF-16
// (paths from the walk, tag names inside the catalogue), and the ASCII-only
// lower-casing the filters use.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// UTF-16 -> UTF-8, up to the first null unit; unpaired surrogates become U+FFFD.
// Throws std::runtime_error when the system conversion fails.
std::string wideToUtf8(const std::u16string& text);

// UTF-8 -> UTF-16, up to the first zero byte; invalid bytes become U+FFFD.
std::u16string utf8ToWide(const std::string& text);

// Like utf8ToWide; a null pointer gives the empty string.
std::u16string cstrToWide(const char* text);

// ASCII A-Z to a-z, byte by byte; every other byte unchanged.
std::string toLower(const std::string& text);

// ASCII A-Z to a-z, unit by unit; every other unit unchanged.
std::u16string toLowerWide(const std::u16string& text);

// The pieces of a config list separated by blanks and tabs, in order; the
// views point into list.
std::vector<std::string_view> blankSeparatedPieces(const std::string& list);

// The number with a comma between each group of three digits: "12,403,114".
std::string withThousands(std::uint64_t number);

// A file size as people read it: below 1,000 bytes "19 bytes", above it one
// decimal of the decimal unit and the exact count: "12.4 MB (12,403,114 bytes)".
std::string byteSizeText(std::uint64_t bytes);
