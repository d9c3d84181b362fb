#include "catalogue/BatchPlan.h"

#include <algorithm>
#include <utility>

#include "catalogue/FolderTagging.h"
#include "catalogue/ModelExtensions.h"
#include "core/TextConversion.h"

BatchPlanner::BatchPlanner(std::vector<std::u16string> modelPaths, platform::PathForm pathForm)
    : paths(std::move(modelPaths)), heard(paths.size(), false), form(std::move(pathForm)) {}

void BatchPlanner::indexPaths() {
    // A store gives its locations back as UTF-8; comparing bytes with bytes
    // costs one conversion per batch path instead of one per stored row. An
    // empty catalogue needs neither.
    utf8Paths.reserve(paths.size());
    for (const auto& path : paths) utf8Paths.push_back(wideToUtf8(path));
    positions.reserve(utf8Paths.size());
    firstOf.reserve(utf8Paths.size());
    for (std::size_t i = 0; i < utf8Paths.size(); ++i)
        firstOf.push_back(positions.emplace(utf8Paths[i], i).first->second);
    indexed = true;
}

bool BatchPlanner::isNew(std::size_t i) const {
    return !indexed || !heard[firstOf[i]];
}

void BatchPlanner::storedLocation(std::string_view utf8) {
    if (!indexed) indexPaths();
    const auto found = positions.find(utf8);
    if (found != positions.end()) heard[found->second] = true;
}

void BatchPlanner::forgetStoredLocations() {
    heard.assign(heard.size(), false);
}

void BatchPlanner::storedTagName(std::string_view utf8) {
    tagNames.emplace(utf8);
}

std::vector<std::u16string> BatchPlanner::newPaths() const {
    std::vector<std::u16string> fresh;
    fresh.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (isNew(i)) fresh.push_back(paths[i]);
    }
    return fresh;
}

BatchPlan BatchPlanner::plan() {
    // The paths are handed over, not copied: a batch can hold 100,000 of them.
    std::vector<std::u16string> fresh;
    fresh.reserve(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (isNew(i)) fresh.push_back(std::move(paths[i]));
    }
    positions.clear();
    utf8Paths.clear();
    paths.clear();
    heard.clear();
    firstOf.clear();
    return planBatch(std::move(fresh), form, tagNames);
}

namespace {

// The folder part of a path: everything up to its last separator, when a
// non-empty last piece follows it (else empty: the path is cut as a whole).
std::u16string_view folderPartOf(std::u16string_view path, const platform::PathForm& form) {
    const std::size_t cut = form.prefix.empty() ? 0 : form.prefix.size() - 1;
    const std::size_t last = path.rfind(form.separator);
    if (last == std::u16string_view::npos || last < cut || last + 1 == path.size()) return {};
    return path.substr(0, last + 1);
}

}  // namespace

BatchPlan planBatch(std::vector<std::u16string> newPaths, const platform::PathForm& form,
                    const std::unordered_set<std::string>& storedTagNames) {
    BatchPlan plan;
    plan.catalogueRead = true;
    plan.pathForm = form;
    plan.files.reserve(newPaths.size());
    // Views into plan.files' names and locations, which stay put: the list
    // never grows past what was reserved. A name is copied once, when first seen.
    std::unordered_set<std::u16string_view> taken;                     // folderTags so far
    std::unordered_map<std::u16string_view, std::uint32_t> nameIndex;  // linkTagNames' positions
    std::unordered_map<std::u16string_view, std::uint32_t> firstOfLocation;
    plan.lastOfLocation.resize(newPaths.size());
    std::vector<std::uint32_t> firstOf(newPaths.size());  // per file: its location's first file
    const auto take = [&](std::u16string_view piece, std::u16string_view name) {
        if (piece != name && taken.insert(piece).second) plan.folderTags.emplace_back(piece);
    };
    // A walk gives the files of one folder one after another: the next file
    // of the folder just cut needs neither its folders cut again nor their
    // names looked up. Every folder of it is then taken, but those named like
    // that file; and the folder's tags are known if it has been linked.
    std::u16string_view cutFolder;             // folder part of the file before (empty: none)
    std::vector<std::u16string_view> folders;  // its non-empty folder pieces
    std::u16string_view cutName;               // that file's name
    std::u16string_view linkedFolder;          // the folder part whose tags are in linkedTags
    std::vector<std::uint32_t> linkedTags;
    std::vector<std::u16string_view> pieces;
    for (std::size_t i = 0; i < newPaths.size(); ++i) {
        std::u16string fileName = fileNameOf(newPaths[i], form);
        plan.files.push_back({std::move(fileName), std::move(newPaths[i])});
        const std::u16string_view path = plan.files.back().location;
        const std::u16string_view name = plan.files.back().name;
        const std::u16string_view folder = folderPartOf(path, form);
        if (!folder.empty() && folder == cutFolder) {
            for (const auto piece : folders) {
                if (piece == cutName) take(piece, name);
            }
            take(path.substr(folder.size()), name);
        } else {
            splitPathPieces(path, form, pieces);
            pieces.erase(std::remove_if(pieces.begin(), pieces.end(), [](std::u16string_view p) { return p.empty(); }),
                         pieces.end());
            // An archive looked into stands as a folder named without its extension.
            for (std::size_t p = 0; p + 1 < pieces.size(); ++p)
                pieces[p] = pieces[p].substr(0, archiveStemLength(pieces[p]));
            for (const auto piece : pieces) take(piece, name);
            // Every non-empty piece but the last (the file name) is a folder the
            // file is linked to, once, however often the path repeats it.
            if (!pieces.empty()) pieces.pop_back();
            folders.swap(pieces);
            cutFolder = folder;
        }
        cutName = name;
        const auto [known, firstTime] = firstOfLocation.emplace(path, static_cast<std::uint32_t>(i));
        // Files come in order, so the last one of a location is the one seen last.
        plan.lastOfLocation[known->second] = static_cast<std::uint32_t>(i);
        firstOf[i] = known->second;
        if (!firstTime) continue;
        if (folder.empty() || folder != linkedFolder) {
            linkedTags.clear();
            for (const auto piece : folders) {
                auto entry = nameIndex.find(piece);
                if (entry == nameIndex.end()) {
                    entry = nameIndex.emplace(piece, static_cast<std::uint32_t>(nameIndex.size())).first;
                    plan.linkTagNames.emplace_back(piece);
                }
                if (std::find(linkedTags.begin(), linkedTags.end(), entry->second) == linkedTags.end())
                    linkedTags.push_back(entry->second);
            }
            linkedFolder = folder;
        }
        for (const std::uint32_t tag : linkedTags) plan.links.push_back({static_cast<std::uint32_t>(i), tag});
    }
    for (std::size_t i = 0; i < plan.files.size(); ++i) plan.lastOfLocation[i] = plan.lastOfLocation[firstOf[i]];
    for (const auto& tag : plan.folderTags) {
        if (storedTagNames.count(wideToUtf8(tag)) == 0) plan.newTags.push_back(tag);
    }
    return plan;
}

namespace {

// Space, tab, line feed, vertical tab, form feed, carriage return: what a
// user cannot see at the ends of a tag, pasted from anywhere.
bool isBlank(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

}  // namespace

std::vector<std::u16string> typedTagNames(const std::u16string& text) {
    std::vector<std::u16string> names;
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t end = text.find(u',', begin);
        if (end == std::u16string::npos) end = text.size();
        std::size_t first = begin;
        std::size_t last = end;
        while (first < last && isBlank(text[first])) ++first;
        while (last > first && isBlank(text[last - 1])) --last;
        if (last > first) names.emplace_back(text, first, last - first);
        begin = end + 1;
    }
    return names;
}

std::vector<std::u16string> newTypedTags(const std::vector<std::u16string>& typed,
                                         const std::vector<std::u16string>& storedNames) {
    std::unordered_set<std::u16string> known(storedNames.begin(), storedNames.end());
    std::vector<std::u16string> fresh;
    for (const auto& name : typed) {
        if (known.insert(name).second) fresh.push_back(name);
    }
    return fresh;
}
