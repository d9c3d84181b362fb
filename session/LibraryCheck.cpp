#include "session/LibraryCheck.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "core/ArchiveLocation.h"
#include "core/ArchiveReader.h"
#include "core/PathParts.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"

namespace {

// Folders the removal question names.
constexpr std::size_t kAskedFolders = 10;

// The removal question when some missing files lie below absent folders: it
// names those folders, and "Remove Others" (offered when other files are
// missing too) leaves their files in the catalogue.
std::string absentRemovalQuestion(const LibraryCheck& check, std::size_t grouped) {
    const std::size_t others = check.missing.size() - grouped;
    std::string text = "Remove " + countText(check.missing.size(), "missing file", "missing files") +
                       " from the catalogue? Their tags stay.\n" + countText(grouped, "of them lies", "of them lie") +
                       " below " + (check.absentFolders.size() == 1 ? "a folder that is" : "folders that are") +
                       " missing or empty, as a drive or share that is not connected leaves them:";
    for (std::size_t i = 0; i < check.absentFolders.size() && i < kAskedFolders; ++i)
        text += "\n" + check.absentFolders[i].folder + " (" + countText(check.absentFolders[i].files, "file", "files") +
                ")";
    if (check.absentFolders.size() > kAskedFolders)
        text += "\n" + countText(check.absentFolders.size() - kAskedFolders, "more folder", "more folders");
    if (others > 0)
        text += "\n\"Remove Others\" removes only the " + countText(others, "file", "files") + " outside them.";
    return text;
}

// What a folder's listing shows: how many entries, and the names of the
// regular files among them; not listed when the folder cannot be listed (each
// file is then looked at alone).
struct FolderListing {
    bool listed = false;
    std::size_t entries = 0;
    std::unordered_set<std::u16string> regularFiles;
};

FolderListing listFolder(const std::string& folder) {
    std::vector<platform::DirEntry> entries;
    std::string errorText;
    FolderListing listing;
    if (!platform::listDirectory(utf8ToWide(folder), entries, errorText)) return listing;
    listing.listed = true;
    listing.entries = entries.size();
    for (const platform::DirEntry& entry : entries)
        if (entry.nameIsText && entry.type == platform::DirEntry::Type::RegularFile)
            listing.regularFiles.insert(entry.name);
    return listing;
}

// The status of one file, links followed, put where it belongs.
void lookAlone(const CataloguedFile& file, LibraryCheck& check) {
    const platform::FileStatus status = platform::statusOf(file.entry.fileLocation);
    switch (status.kind) {
        case platform::EntryKind::RegularFile:
            break;
        case platform::EntryKind::NotFound:
            check.missing.push_back({file, "missing"});
            break;
        case platform::EntryKind::Directory:
        case platform::EntryKind::Other:
            check.missing.push_back({file, "not a regular file"});
            break;
        case platform::EntryKind::Error:
            check.unchecked.push_back({file, status.errorText});
            break;
    }
}

// The catalogued files of one folder, each with its name.
using NamedFiles = std::vector<std::pair<const CataloguedFile*, std::string_view>>;
using FolderFiles = std::pair<const std::string_view, NamedFiles>;

// The catalogued members of one folder inside an archive that is there, against
// the archive's directory (nothing inflated).
void checkMembers(const FolderFiles& folder, const std::string& archive, LibraryCheck& check) {
    std::unordered_set<std::string> members;
    ArchiveReader reader(archive, true);
    ArchiveReader::Entry entry;
    const char separator = static_cast<char>(platform::nativePathForm().separator);
    while (reader.nextEntry(entry)) {
        std::string location = archive + separator;
        for (const char c : entry.name) location += c == '/' ? separator : c;
        members.insert(std::move(location));
    }
    for (const auto& [file, name] : folder.second) {
        if (!reader.ok())
            check.unchecked.push_back({*file, "damaged archive " + archive + ": " + reader.error()});
        else if (members.count(file->entry.fileLocation) == 0)
            check.missing.push_back({*file, "missing"});
    }
}

void checkFolder(const FolderFiles& folder, LibraryCheck& check) {
    const std::string path(folder.first);
    const FolderListing listing = listFolder(path);
    // A folder inside an archive that is there: its members are looked up in the archive.
    if (!listing.listed) {
        if (const std::optional<std::size_t> archiveLength = regularFilePrefixLength(path)) {
            checkMembers(folder, path.substr(0, *archiveLength), check);
            return;
        }
    }
    const bool absent =
        listing.listed ? listing.entries == 0 : platform::statusOf(path).kind == platform::EntryKind::NotFound;
    if (absent) {
        // Nothing is there to look at: the folder's files are gone with it.
        for (const auto& entry : folder.second) check.missing.push_back({*entry.first, "missing", true});
        check.absentFolders.push_back({path, folder.second.size()});
        return;
    }
    for (const auto& [file, name] : folder.second)
        if (listing.regularFiles.count(utf8ToWide(std::string(name))) == 0) lookAlone(*file, check);
}

// Whether a folder is there with something in it. Anything else that stands
// there, or a folder that cannot be listed, also ends the climb above absent
// folders.
bool filledFolder(const std::string& folder) {
    const platform::FileStatus status = platform::statusOf(folder);
    if (status.kind == platform::EntryKind::NotFound) return false;
    if (status.kind != platform::EntryKind::Directory) return true;
    const FolderListing listing = listFolder(folder);
    return !listing.listed || listing.entries > 0;
}

// The absent or empty folders of the files' own folders, each raised to the
// highest folder above it that is absent or empty too, and merged there.
std::vector<AbsentFolder> highestAbsentFolders(const std::vector<AbsentFolder>& folders) {
    std::unordered_map<std::string, bool> filled;  // the folders above are shared: each looked at once
    std::map<std::string, std::size_t> files;
    for (const AbsentFolder& absent : folders) {
        std::string top = absent.folder;
        for (;;) {
            const std::string parent(folderOfPath(top));
            if (parent == top) break;
            const auto known = filled.find(parent);
            const bool parentFilled = known != filled.end() ? known->second : (filled[parent] = filledFolder(parent));
            if (parentFilled) break;
            top = parent;
        }
        files[top] += absent.files;
    }
    std::vector<AbsentFolder> merged;
    for (const auto& [folder, count] : files) merged.push_back({folder, count});
    return merged;
}

}  // namespace

LibraryCheck checkLibrary(const std::vector<CataloguedFile>& files) {
    LibraryCheck check;
    check.checked = files.size();
    // One listing per folder answers for most files at once, as a walk does;
    // a file the listing does not show as a regular file is looked at alone.
    // Keys are views into the locations, which outlive the check.
    std::unordered_map<std::string_view, NamedFiles> byFolder;
    for (const CataloguedFile& file : files) {
        const std::string_view location = file.entry.fileLocation;
        byFolder[folderOfPath(location)].emplace_back(&file, nameOfPath(location));
    }
    // Folders are listed on a few threads at once: the time goes into the
    // file system, and a slow share holds up only its own thread.
    std::vector<const FolderFiles*> folders;
    for (const auto& entry : byFolder) folders.push_back(&entry);
    const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    std::vector<LibraryCheck> parts(std::min(workers, std::max<std::size_t>(folders.size(), 1)));
    {
        std::vector<std::thread> threads;
        for (std::size_t w = 0; w < parts.size(); ++w)
            threads.emplace_back([&folders, &parts, w] {
                for (std::size_t i = w; i < folders.size(); i += parts.size()) checkFolder(*folders[i], parts[w]);
            });
        for (std::thread& thread : threads) thread.join();
    }
    std::vector<AbsentFolder> ownFolders;
    for (LibraryCheck& part : parts) {
        check.missing.insert(check.missing.end(), part.missing.begin(), part.missing.end());
        check.unchecked.insert(check.unchecked.end(), part.unchecked.begin(), part.unchecked.end());
        ownFolders.insert(ownFolders.end(), part.absentFolders.begin(), part.absentFolders.end());
    }
    check.absentFolders = highestAbsentFolders(ownFolders);
    // In the catalogue's order, whatever order the folders were listed in.
    const auto byUid = [](const CheckedFile& a, const CheckedFile& b) { return a.file.fileUID < b.file.fileUID; };
    std::sort(check.missing.begin(), check.missing.end(), byUid);
    std::sort(check.unchecked.begin(), check.unchecked.end(), byUid);
    return check;
}

std::string countText(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string summaryText(const LibraryCheck& check) {
    if (check.missing.empty() && check.unchecked.empty()) return "Every catalogued file is present.";
    std::string text;
    if (!check.missing.empty())
        text = countText(check.missing.size(), "catalogued file is", "catalogued files are") + " missing.";
    if (!check.unchecked.empty())
        text +=
            (text.empty() ? "" : " ") + countText(check.unchecked.size(), "file", "files") + " could not be checked.";
    return text;
}

std::string absentFolderText(const AbsentFolder& absent) {
    return countText(absent.files, "file", "files") + " below " + absent.folder +
           ": the folder is missing or empty \xE2\x80\x94 a drive or share that is not connected?";
}

std::size_t filesBelowAbsentFolders(const LibraryCheck& check) {
    return static_cast<std::size_t>(std::count_if(check.missing.begin(), check.missing.end(),
                                                  [](const CheckedFile& row) { return row.belowAbsentFolder; }));
}

std::string removalQuestion(const LibraryCheck& check) {
    const std::size_t grouped = filesBelowAbsentFolders(check);
    if (grouped == 0)
        return "Remove " + countText(check.missing.size(), "missing file", "missing files") +
               " from the catalogue? Their tags stay. Files on a drive or share that is not connected show as "
               "missing too.";
    return absentRemovalQuestion(check, grouped);
}
