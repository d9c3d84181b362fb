#include "scan/IgnorePatterns.h"

#include <algorithm>

#include "core/TextConversion.h"
#include "platform/Platform.h"

namespace {

// Set once at start-up, before any import thread runs.
std::vector<std::u16string>& chosenPatterns() {
    static std::vector<std::u16string> patterns;
    return patterns;
}

// The set "[...]" starting at pattern[start] (the "["): whether c is in it,
// and the index after its "]". Nothing when the set is not closed.
bool matchSet(const std::u16string& pattern, std::size_t start, char16_t c, std::size_t& after) {
    std::size_t i = start + 1;
    const bool negated = i < pattern.size() && (pattern[i] == u'!' || pattern[i] == u'^');
    if (negated) ++i;
    bool found = false;
    // A "]" right after the opening (or its "!") belongs to the set.
    for (bool first = true; i < pattern.size() && (first || pattern[i] != u']'); first = false) {
        if (i + 2 < pattern.size() && pattern[i + 1] == u'-' && pattern[i + 2] != u']') {
            found = found || (pattern[i] <= c && c <= pattern[i + 2]);
            i += 3;
        } else {
            found = found || pattern[i] == c;
            ++i;
        }
    }
    if (i >= pattern.size()) {
        after = std::u16string::npos;
        return false;
    }
    after = i + 1;
    return found != negated;
}

}  // namespace

bool globMatches(const std::u16string& pattern, const std::u16string& name) {
    // Iterative with one remembered star: a failed match goes back to the
    // last "*" and lets it take one more character, so no pattern costs more
    // than pattern length times name length.
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t starPattern = std::u16string::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starPattern = p++;
            starName = n;
            continue;
        }
        if (p < pattern.size()) {
            if (pattern[p] == u'?') {
                ++p;
                ++n;
                continue;
            }
            if (pattern[p] == u'[') {
                std::size_t after = 0;
                const bool inSet = matchSet(pattern, p, name[n], after);
                if (after == std::u16string::npos) {
                    if (name[n] == u'[') {
                        ++p;
                        ++n;
                        continue;
                    }
                } else if (inSet) {
                    p = after;
                    ++n;
                    continue;
                }
            } else if (pattern[p] == name[n]) {
                ++p;
                ++n;
                continue;
            }
        }
        if (starPattern == std::u16string::npos) return false;
        p = starPattern + 1;
        n = ++starName;
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

std::vector<std::u16string> ignorePatternsFrom(const std::string& list) {
    std::vector<std::u16string> patterns;
    for (const std::string_view piece : blankSeparatedPieces(list)) {
        std::u16string pattern = platform::utf8ToUtf16(std::string(piece));
        if (std::find(patterns.begin(), patterns.end(), pattern) == patterns.end())
            patterns.push_back(std::move(pattern));
    }
    return patterns;
}

void setIgnorePatterns(std::vector<std::u16string> patterns) {
    chosenPatterns() = std::move(patterns);
}

const std::vector<std::u16string>& ignorePatterns() {
    return chosenPatterns();
}

bool isIgnoredName(const std::u16string& name) {
    const auto& patterns = chosenPatterns();
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const std::u16string& pattern) { return globMatches(pattern, name); });
}
