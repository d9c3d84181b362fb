/*
 * Holds the run's list options and applies them to file and tag lists. Natural ordering decodes
 * each UTF-8 name to code points, compares these with case folded and digit runs taken as numbers,
 * and falls back on the raw text to break ties. orderFiles and orderTags share one sort, which
 * decodes every name once and leaves an ordered list alone. The options are looked up at each
 * call, so a change shows only when a list is next read or ordered.
 */
#include "ui/ListOptions.h"

#include <algorithm>

#include "catalogue/DatabaseCalls.h"
#include "core/Console.h"
#include "core/TextConversion.h"

ListOptions& listOptions() {
    static ListOptions options;
    return options;
}

// The match is exact: "All" or an empty value is reported too.
TagMatch tagMatchFrom(const std::string& value) {
    if (value == "all") return TagMatch::All;
    if (value != "any") console::err("Ignoring match = \"" + value + "\" in config.ini: not any or all; using any");
    return TagMatch::Any;
}

bool switchFrom(const std::string& key, const std::string& value, bool fallback) {
    if (value == "on") return true;
    if (value == "off") return false;
    console::err("Ignoring " + key + " = \"" + value + "\" in config.ini: not on or off; using " +
                 (fallback ? "on" : "off"));
    return fallback;
}

void readFilesOfSelectedTags(DatabaseCalls& calls, const std::vector<std::string>& tags,
                             std::vector<FileEntry>& files) {
    if (listOptions().match == TagMatch::All)
        calls.readFilesByAllTags(tags, files);
    else
        calls.readFilesByTags(tags, files);
    orderFiles(files);
}

namespace {

// The letter a code point compares as: the lower-case form of the cased
// letters of the common alphabets, everything else as it is.
char32_t foldLetter(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c < 0x80) return c;
    // Upper and lower case lie 32 apart here, so 0xC9 gives 0xE9. The multiplication sign 0xD7 and
    // the unassigned 0x3A2 fall inside the ranges but are no letters.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    // The lower case of this letter lies back in Latin-1, so the pairing below would miss it.
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A pairs its letters, upper before lower, except 0x139-0x148 and 0x179-0x17E (odd first).
        const bool oddFirst = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        // 0x100 is even and gives 0x101; 0x139 is odd and gives 0x13A. Lower-case letters come
        // back unchanged.
        return (c % 2 == (oddFirst ? 1u : 0u)) ? c + 1 : c;
    }
    return c;
}

// Code points of UTF-8 text; a byte that starts no valid sequence stands for itself.
std::u32string codePoints(const std::string& text) {
    std::u32string points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte's top bits give the sequence length, 0xC3 (binary 110 on top) meaning two
        // bytes; 0 marks a byte that cannot lead.
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            // Each following byte adds six bits: 0xC3 0xA9 starts as 3, shifts to 0xC0 and takes
            // in 0x29, giving 0xE9.
            point = (point << 6) | (next & 0x3F);
        }
        // Only the lead is passed over, so good text right after a broken or cut-off sequence is
        // still decoded.
        if (!valid) {
            points.push_back(lead);
            ++i;
            continue;
        }
        points.push_back(point);
        i += static_cast<std::size_t>(length);
    }
    return points;
}

bool isDigit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// <0, 0 or >0 as a sorts before, with or after b in natural order.
int naturalCompare(const std::u32string& a, const std::u32string& b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            // Numbers by value: skip leading zeros, then the longer run is larger.
            std::size_t startA = i, startB = j;
            while (startA < a.size() && a[startA] == U'0') ++startA;
            while (startB < b.size() && b[startB] == U'0') ++startB;
            std::size_t endA = startA, endB = startB;
            while (endA < a.size() && isDigit(a[endA])) ++endA;
            while (endB < b.size() && isDigit(b[endB])) ++endB;
            // In "part2" and "part10" the runs are 1 and 2 digits long, so "part2" comes first.
            // Nothing is converted to an integer, so a run of any length works.
            if (endA - startA != endB - startB) return endA - startA < endB - startB ? -1 : 1;
            for (std::size_t k = 0; k < endA - startA; ++k)
                if (a[startA + k] != b[startB + k]) return a[startA + k] < b[startB + k] ? -1 : 1;
            // Equal numbers are passed whole, zeros included: "007" and "7" count as the same so
            // far.
            i = endA;
            j = endB;
            continue;
        }
        const char32_t x = foldLetter(a[i]), y = foldLetter(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    // One name is the beginning of the other, and the shorter sorts first.
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return 0;
}

template <typename Text>
bool naturalLessOf(const Text& a, const Text& b, const std::u32string& pointsA, const std::u32string& pointsB) {
    const int order = naturalCompare(pointsA, pointsB);
    // "File1" and "file01" compare as equal above; the plain comparison then puts "File1" first,
    // so only identical texts tie.
    return order != 0 ? order < 0 : a < b;
}

}  // namespace

bool naturalLess(const std::string& a, const std::string& b) {
    return naturalLessOf(a, b, codePoints(a), codePoints(b));
}

// Ties are broken on the UTF-8 form, as in orderTags, so both give the same order.
bool naturalLess(const std::u16string& a, const std::u16string& b) {
    return naturalLess(wideToUtf8(a), wideToUtf8(b));
}

namespace {

// Sorts by keys made once per entry: decoding a name at every comparison
// would cost a hundred thousand names many times over.
template <typename Item, typename NameOf>
void sortNaturally(std::vector<Item>& items, NameOf nameOf) {
    std::vector<std::u32string> keys;
    keys.reserve(items.size());
    for (const auto& item : items) keys.push_back(codePoints(nameOf(item)));
    const auto less = [&](std::size_t x, std::size_t y) {
        return naturalLessOf(nameOf(items[x]), nameOf(items[y]), keys[x], keys[y]);
    };
    bool sorted = true;
    // Stops at the first pair out of order; lists of no or one entry count as sorted.
    for (std::size_t k = 1; sorted && k < items.size(); ++k) sorted = !less(k, k - 1);
    if (sorted) return;
    // Positions are sorted, not items: less looks up items and keys by their original index, so
    // neither may move before the sort is done.
    std::vector<std::size_t> order(items.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
    // Files of the same name in different folders tie completely, and stability keeps them in the
    // order they were read.
    std::stable_sort(order.begin(), order.end(), less);
    std::vector<Item> arranged;
    arranged.reserve(items.size());
    for (const std::size_t k : order) arranged.push_back(std::move(items[k]));
    items = std::move(arranged);
}

}  // namespace

void orderFiles(std::vector<FileEntry>& files) {
    if (listOptions().sortFiles)
        sortNaturally(files, [](const FileEntry& entry) -> const std::string& { return entry.fileName; });
}

// Sorts UTF-8 copies and rebuilds the tags from them, so a name must survive the conversion both
// ways.
void orderTags(std::vector<std::u16string>& tags) {
    if (!listOptions().sortTags) return;
    std::vector<std::string> names;
    names.reserve(tags.size());
    for (const auto& tag : tags) names.push_back(wideToUtf8(tag));
    sortNaturally(names, [](const std::string& name) -> const std::string& { return name; });
    tags.clear();
    for (const auto& name : names) tags.push_back(utf8ToWide(name));
}

// Only the location is folded, so a capital ASCII letter in the pattern would never match.
bool folderContainsFolded(const std::string& location, const std::string& loweredPattern) {
    // For "C:/Models/Part.stl" the cut is 9 and "C:/Models" is searched: "models" is found, "part"
    // is not.
    const std::size_t cut = location.find_last_of("/\\");
    if (cut == std::string::npos) return loweredPattern.empty();
    if (loweredPattern.size() > cut) return loweredPattern.empty();
    const auto folded = [](char fromLocation, char fromPattern) {
        return (fromLocation >= 'A' && fromLocation <= 'Z' ? static_cast<char>(fromLocation - 'A' + 'a')
                                                           : fromLocation) == fromPattern;
    };
    // Searched in place: a copy of every folder on every keystroke would cost more than the search.
    const auto end = location.begin() + static_cast<std::ptrdiff_t>(cut);
    return std::search(location.begin(), end, loweredPattern.begin(), loweredPattern.end(), folded) != end;
}
