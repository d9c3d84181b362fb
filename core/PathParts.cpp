#include "core/PathParts.h"

namespace {

bool windowsForm(const platform::PathForm& form) {
    return form.separator == u'\\';
}

bool separates(char c, bool windows) {
    return c == '/' || (windows && c == '\\');
}

bool isDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the piece after `from` ends (its separator included, when there is one).
std::size_t pastPiece(std::string_view path, std::size_t from, bool windows) {
    while (from < path.size() && !separates(path[from], windows)) ++from;
    return from < path.size() ? from + 1 : from;
}

// Length of the root the path begins with: a drive, a server's share, a
// prefixed device path or a leading separator; 0 for a relative path.
std::size_t rootLength(std::string_view path, bool windows) {
    if (!windows) return !path.empty() && path[0] == '/' ? 1 : 0;
    const auto drive = [&](std::size_t at) {
        if (path.size() < at + 2 || !isDriveLetter(path[at]) || path[at + 1] != ':') return at;
        return path.size() > at + 2 && separates(path[at + 2], true) ? at + 3 : at + 2;
    };
    if (path.size() >= 2 && separates(path[0], true) && separates(path[1], true)) {
        const bool device = path.size() >= 4 && (path[2] == '?' || path[2] == '.') && separates(path[3], true);
        if (!device) return pastPiece(path, pastPiece(path, 2, true), true);  // \\server\share\ .
        const std::string_view rest = path.substr(4);
        if (rest.size() >= 4 && (rest.substr(0, 3) == "UNC" || rest.substr(0, 3) == "unc") && separates(rest[3], true))
            return pastPiece(path, pastPiece(path, 8, true), true);
        return drive(4);
    }
    if (!path.empty() && separates(path[0], true)) return 1;
    return drive(0);
}

// Index of the last separator after the root, or npos.
std::size_t lastSeparator(std::string_view path, std::size_t root, bool windows) {
    for (std::size_t at = path.size(); at > root; --at)
        if (separates(path[at - 1], windows)) return at - 1;
    return std::string_view::npos;
}

}  // namespace

std::string_view folderOfPath(std::string_view path, const platform::PathForm& form) {
    const bool windows = windowsForm(form);
    const std::size_t root = rootLength(path, windows);
    const std::size_t cut = lastSeparator(path, root, windows);
    return path.substr(0, cut == std::string_view::npos ? root : cut);
}

std::string_view nameOfPath(std::string_view path, const platform::PathForm& form) {
    const bool windows = windowsForm(form);
    const std::size_t root = rootLength(path, windows);
    const std::size_t cut = lastSeparator(path, root, windows);
    return path.substr(cut == std::string_view::npos ? root : cut + 1);
}
