/*
 * Decides from the end of a path whether a file counts as a model or an archive. Blank-separated
 * configuration lists are parsed into lower-case ".ext" entries, which the setters put into two
 * static lists that the path tests read without a lock. A model list with nothing usable falls
 * back to the defaults, while an archive list may stay empty, and then no path counts as an
 * archive.
 */
#include "catalogue/ModelExtensions.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/Console.h"
#include "core/TextConversion.h"

namespace {

// CAD programs often write the extension in capitals, so ASCII letters match
// in either case; everything else must be equal.
bool endsWithExtension(std::u16string_view path, std::u16string_view extension) {
    if (path.size() < extension.size()) return false;
    const std::size_t start = path.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char16_t c = path[start + i];
        // Only the path's character is lowered, so the extension must already be lower case:
        // ".STL" in a list would match nothing. For "PART.STL" and ".stl", start is 4 and the four
        // characters agree.
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != extension[i]) return false;
    }
    return true;
}

// Set once at start-up, before any import thread runs.
std::vector<std::u16string>& chosenExtensions() {
    static std::vector<std::u16string> extensions = defaultModelExtensions();
    return extensions;
}

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One piece of the list as ".ext" in lower case, or nothing when it holds
// anything but letters and digits after an optional leading dot.
std::optional<std::u16string> extensionOf(std::string_view piece) {
    if (!piece.empty() && piece.front() == '.') piece.remove_prefix(1);
    // Only one leading dot was removed, so "." is empty here and ".tar.gz" still holds a dot; both
    // are refused.
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), isAsciiLetterOrDigit)) return std::nullopt;
    std::u16string extension = u".";
    for (const char c : piece) {
        extension.push_back(static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return extension;
}

}  // namespace

std::vector<std::u16string> defaultModelExtensions() {
    return {u".stl", u".obj"};
}

std::vector<std::u16string> modelExtensionsFrom(const std::string& list) {
    std::vector<std::u16string> extensions;
    for (const std::string_view piece : blankSeparatedPieces(list)) {
        const std::optional<std::u16string> extension = extensionOf(piece);
        if (!extension) {
            console::err("Ignoring extension \"" + std::string(piece) +
                         "\" in config.ini [Library]: use letters and digits, separated by blanks");
        } else if (std::find(extensions.begin(), extensions.end(), *extension) == extensions.end()) {
            extensions.push_back(*extension);
        }
    }
    if (extensions.empty()) {
        console::err("No usable extension in config.ini [Library]; importing .stl and .obj");
        return defaultModelExtensions();
    }
    return extensions;
}

void setModelExtensions(std::vector<std::u16string> extensions) {
    // Replaces the contents of the list that modelExtensions() refers to, so iterators into it do
    // not survive this call.
    chosenExtensions() = std::move(extensions);
}

const std::vector<std::u16string>& modelExtensions() {
    return chosenExtensions();
}

bool isModelFile(const std::u16string& path) {
    const auto& extensions = chosenExtensions();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::u16string& extension) { return endsWithExtension(path, extension); });
}

namespace {

std::vector<std::u16string>& chosenArchiveKinds() {
    static std::vector<std::u16string> kinds;
    return kinds;
}

}  // namespace

const std::vector<std::u16string>& readableArchiveKinds() {
    static const std::vector<std::u16string> kinds = {u".zip"};
    return kinds;
}

std::vector<std::u16string> archiveKindsFrom(const std::string& list) {
    std::vector<std::u16string> kinds;
    const std::vector<std::u16string>& readable = readableArchiveKinds();
    for (const std::string_view piece : blankSeparatedPieces(list)) {
        const std::optional<std::u16string> kind = extensionOf(piece);
        // The test for no value comes first because *kind may only be read when extensionOf
        // returned one.
        if (!kind || std::find(readable.begin(), readable.end(), *kind) == readable.end()) {
            console::err("Ignoring archive kind \"" + std::string(piece) +
                         "\" in config.ini [Library]: this build looks into zip archives only");
        } else if (std::find(kinds.begin(), kinds.end(), *kind) == kinds.end()) {
            kinds.push_back(*kind);
        }
    }
    return kinds;
}

const std::vector<std::u16string>& archiveKinds() {
    return chosenArchiveKinds();
}

void setArchiveKinds(std::vector<std::u16string> kinds) {
    chosenArchiveKinds() = std::move(kinds);
}

bool isArchiveFile(const std::u16string& path) {
    // Removing a kind shortens the path, so an unchanged length means that none matched.
    return archiveStemLength(path) != path.size();
}

bool isModelOrArchiveFile(const std::u16string& path) {
    return isModelFile(path) || isArchiveFile(path);
}

std::size_t archiveStemLength(std::u16string_view piece) {
    for (const std::u16string& kind : chosenArchiveKinds()) {
        // The strict comparison requires something before the extension: "parts.ZIP" has 9
        // characters and gives 5, but a bare ".zip" gives its full 4 and is no archive.
        if (piece.size() > kind.size() && endsWithExtension(piece, kind)) return piece.size() - kind.size();
    }
    return piece.size();
}
