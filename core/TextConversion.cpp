/*
 * Turns text between the program's two encodings, lower-cases it, splits blank-separated lists and
 * formats numbers for display. The wide conversions hand their work to the platform layer, with
 * cstrToWide going through utf8ToWide; byteSizeText builds its exact count with withThousands. The
 * functions share no state.
 */
#include "core/TextConversion.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "platform/Platform.h"

std::string wideToUtf8(const std::u16string& text) {
    std::string out;
    if (!platform::utf16ToUtf8(text, out)) {
        throw std::runtime_error("Error converting wide string to UTF-8 string");
    }
    return out;
}

std::u16string utf8ToWide(const std::string& text) {
    return platform::utf8ToUtf16(text);
}

std::u16string cstrToWide(const char* text) {
    // Checked first because building a std::string from a null pointer is undefined.
    if (text == nullptr) return {};
    return utf8ToWide(std::string(text));
}

std::string toLower(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        // Bytes of multi-byte UTF-8 characters lie outside A-Z, so they stay intact.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::u16string toLowerWide(const std::u16string& text) {
    std::u16string out = text;
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

std::vector<std::string_view> blankSeparatedPieces(const std::string& list) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < list.size()) {
        // Skipping one blank at a time means runs of blanks give no empty piece.
        if (list[start] == ' ' || list[start] == '\t') {
            ++start;
            continue;
        }
        // The last piece has no blank after it: find_first_of gives npos, which min turns into the
        // list's end.
        const std::size_t end = std::min(list.find_first_of(" \t", start), list.size());
        pieces.emplace_back(list.data() + start, end - start);
        start = end;
    }
    return pieces;
}

std::string withThousands(std::uint64_t number) {
    std::string digits = std::to_string(number);
    // Working from the right keeps the remaining cuts valid: 12403114 is cut at 5, then 2. The
    // signed type lets short numbers start at or below zero.
    for (int cut = static_cast<int>(digits.size()) - 3; cut > 0; cut -= 3) digits.insert(digits.begin() + cut, ',');
    return digits;
}

std::string byteSizeText(std::uint64_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // 999,960 bytes reads "1.0 MB", never "1000.0 kB".
    while (value >= 999.95 && unit + 1 < sizeof units / sizeof units[0]) {
        value /= 1000;
        ++unit;
    }
    char shown[32];
    std::snprintf(shown, sizeof shown, "%.1f %s", value, units[unit]);
    return std::string(shown) + " (" + withThousands(bytes) + " bytes)";
}
