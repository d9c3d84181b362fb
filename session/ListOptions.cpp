#include "session/ListOptions.h"

#include <algorithm>

#include "catalogue/DatabaseCalls.h"
#include "core/Console.h"
#include "core/TextConversion.h"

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

namespace {

// The letter a code point compares as: the lower-case form of the cased
// letters of the common alphabets, everything else as it is.
char32_t foldLetter(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
        return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c == 0x178) return 0xFF;
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F) {
        // Latin Extended-A pairs its letters, upper before lower, except 0x139-0x148 and 0x179-0x17E (odd first).
        const bool oddFirst = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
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
        const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
        bool valid = length > 0 && i + length <= text.size();
        char32_t point = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        for (int k = 1; valid && k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            point = (point << 6) | (next & 0x3F);
        }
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

void appendUtf8(std::string& text, char32_t point) {
    if (point < 0x80) {
        text.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (point >> 6)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (point >> 12)));
        text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (point >> 18)));
        text.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// A name's sort key: its code points folded, in UTF-8 (whose byte order is
// code point order), each run of digits as '0', the run's length without
// leading zeros (four bytes, high first) and its digits. Keys then compare
// byte by byte in natural order, a digit sorting where '0' does.
std::string naturalKey(const std::string& name) {
    const std::u32string points = codePoints(name);
    std::string key;
    key.reserve(name.size() + 8);
    for (std::size_t i = 0; i < points.size();) {
        if (!isDigit(points[i])) {
            appendUtf8(key, foldLetter(points[i++]));
            continue;
        }
        while (points[i] == U'0' && i + 1 < points.size() && isDigit(points[i + 1])) ++i;
        std::size_t end = i;
        while (end < points.size() && isDigit(points[end])) ++end;
        const std::size_t length = end - i;
        key.push_back('0');
        for (int shift = 24; shift >= 0; shift -= 8) key.push_back(static_cast<char>((length >> shift) & 0xFF));
        for (; i < end; ++i) key.push_back(static_cast<char>(points[i]));
    }
    return key;
}

struct Keyed {
    std::string key;
    std::size_t index;
};

// The order of names by key, equal keys by their bytes; empty when the names
// are in that order already.
std::vector<std::size_t> naturalOrder(const std::vector<const std::string*>& names) {
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::size_t k = 0; k < names.size(); ++k) keyed.push_back({naturalKey(*names[k]), k});
    const auto less = [&](const Keyed& x, const Keyed& y) {
        const int order = x.key.compare(y.key);
        return order != 0 ? order < 0 : *names[x.index] < *names[y.index];
    };
    if (std::is_sorted(keyed.begin(), keyed.end(), less)) return {};
    std::sort(keyed.begin(), keyed.end(), less);
    std::vector<std::size_t> order;
    order.reserve(keyed.size());
    for (const auto& entry : keyed) order.push_back(entry.index);
    return order;
}

}  // namespace

bool naturalLess(const std::string& a, const std::string& b) {
    const int order = naturalKey(a).compare(naturalKey(b));
    return order != 0 ? order < 0 : a < b;
}

bool naturalLess(const std::u16string& a, const std::u16string& b) {
    return naturalLess(wideToUtf8(a), wideToUtf8(b));
}

namespace {

// Arranges lists read from the catalogue in natural order of their names. The
// catalogue gives the same rows in the same order read after read (the
// emptied filter re-reads every file), so the order of the last list is kept
// and a list is sorted only when its locations differ from the last one's.
// Each slot of the arranged list takes the same name read after read, so its
// strings keep their buffers and the names lie in memory in list order, as
// the filter's scan on every keystroke wants.
class NaturalArranger {
public:
    void arrange(const std::vector<FileEntry>& source, std::vector<FileEntry>& into) {
        bool same = lastRead.size() == source.size();
        for (std::size_t k = 0; same && k < source.size(); ++k) same = lastRead[k] == source[k].fileLocation;
        if (!same) {
            std::vector<const std::string*> names;
            names.reserve(source.size());
            for (const auto& file : source) names.push_back(&file.fileName);
            order = naturalOrder(names);
            if (order.empty())
                for (std::size_t k = 0; k < source.size(); ++k) order.push_back(k);
            // A new order gets new strings, allocated in list order.
            std::vector<std::string> locations;
            locations.reserve(source.size());
            for (const auto& file : source) locations.push_back(file.fileLocation);
            lastRead.swap(locations);
            std::vector<FileEntry> arranged;
            arranged.reserve(source.size());
            for (const std::size_t k : order) arranged.push_back(source[k]);
            into.swap(arranged);
            return;
        }
        into.resize(source.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            into[k].fileName.assign(source[order[k]].fileName);
            into[k].fileLocation.assign(source[order[k]].fileLocation);
        }
    }

private:
    std::vector<std::string> lastRead;
    std::vector<std::size_t> order;
};

}  // namespace

void orderFiles(std::vector<FileEntry>& files) {
    static NaturalArranger arranger;
    static std::vector<FileEntry> source;
    source.swap(files);
    arranger.arrange(source, files);
}

void readAllFilesInOrder(DatabaseCalls& calls, std::vector<FileEntry>& files, bool sorted) {
    if (!sorted) {
        calls.readAllFiles(files);
        return;
    }
    static NaturalArranger arranger;
    static std::vector<FileEntry> read;  // in catalogue order, its strings reused read after read
    calls.readAllFiles(read);
    if (calls.lastReadFailed()) return;
    arranger.arrange(read, files);
}

void orderTags(std::vector<std::u16string>& tags) {
    std::vector<std::string> names;
    names.reserve(tags.size());
    for (const auto& tag : tags) names.push_back(wideToUtf8(tag));
    std::vector<const std::string*> pointers;
    for (const auto& name : names) pointers.push_back(&name);
    const std::vector<std::size_t> order = naturalOrder(pointers);
    if (order.empty()) return;
    std::vector<std::u16string> arranged;
    arranged.reserve(tags.size());
    for (const std::size_t k : order) arranged.push_back(std::move(tags[k]));
    tags = std::move(arranged);
}

bool folderContainsFolded(const std::string& location, const std::string& loweredPattern) {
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
