#include "catalogue/FolderTagging.h"

namespace {

bool isBackslashForm(const platform::PathForm& form) {
    return form.separator == u'\\';
}

bool separatesName(char16_t c, const platform::PathForm& form) {
    return c == form.separator || (isBackslashForm(form) && c == u'/');
}

bool isAsciiLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Length of the root name in the backslash form: "C:" for a drive path, and for
// a path that starts with two separators everything up to the next one ("\\?",
// "\\server"). POSIX paths have none.
std::size_t rootNameLength(const std::u16string& path, const platform::PathForm& form) {
    if (!isBackslashForm(form)) return 0;
    if (path.size() >= 2 && isAsciiLetter(path[0]) && path[1] == u':') return 2;
    if (path.size() >= 3 && separatesName(path[0], form) && separatesName(path[1], form) &&
        !separatesName(path[2], form)) {
        std::size_t end = 2;
        while (end < path.size() && !separatesName(path[end], form)) ++end;
        return end;
    }
    return 0;
}

}  // namespace

std::u16string fileNameOf(const std::u16string& path, const platform::PathForm& form) {
    const std::size_t root = rootNameLength(path, form);
    std::size_t start = path.size();
    while (start > root && !separatesName(path[start - 1], form)) --start;
    return path.substr(start);
}

void splitPathPieces(std::u16string_view path, const platform::PathForm& form,
                     std::vector<std::u16string_view>& pieces) {
    pieces.clear();
    // Only the prefix's leading characters go: the separator it ends with stays
    // in front, as a path without prefix starts with its own root separator.
    const std::size_t cut = form.prefix.empty() ? 0 : form.prefix.size() - 1;
    std::size_t begin = cut < path.size() ? cut : path.size();
    // A share's long form (\\?\UNC\server\share\...) drops its "UNC" as well:
    // the server and the share come first, as a drive does.
    constexpr std::u16string_view share = u"\\UNC\\";
    if (cut > 0 && path.substr(begin, share.size()) == share) begin += share.size() - 1;
    while (begin < path.size()) {
        std::size_t end = path.find(form.separator, begin);
        if (end == std::u16string_view::npos) end = path.size();
        pieces.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
}

std::vector<std::u16string> splitPathPieces(const std::u16string& path, const platform::PathForm& form) {
    std::vector<std::u16string_view> views;
    splitPathPieces(std::u16string_view(path), form, views);
    return std::vector<std::u16string>(views.begin(), views.end());
}

std::vector<std::u16string> folderTagsOf(const std::u16string& path, const platform::PathForm& form) {
    std::vector<std::u16string> tags;
    for (auto& piece : splitPathPieces(path, form)) {
        if (!piece.empty()) tags.push_back(std::move(piece));
    }
    if (!tags.empty()) tags.pop_back();
    return tags;
}

platform::PathForm chosenFolderForm(const std::u16string& walkTop, const platform::PathForm& form) {
    std::u16string top = walkTop;
    while (!top.empty() && separatesName(top.back(), form)) top.pop_back();
    std::size_t last = top.size();
    while (last > 0 && !separatesName(top[last - 1], form)) --last;
    // No separator after the prefix: nothing lies above the chosen folder.
    if (last == 0 || last <= form.prefix.size()) return form;
    return platform::PathForm{top.substr(0, last), form.separator};
}
