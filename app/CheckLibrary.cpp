#include "app/CheckLibrary.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <map>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app/RunFileLoader.h"
#include "core/TextConversion.h"
#include "core/Console.h"
#include "core/PathParts.h"
#include "platform/Platform.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "ui/FileList.h"
#include "ui/TagLists.h"

namespace {

int realQuestion(const char* message, const char* button0, const char* button1, const char* button2) {
    return fl_choice("%s", button0, button1, button2, message);
}

LibraryQuestion& libraryQuestion() {
    static LibraryQuestion question = realQuestion;
    return question;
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

// Lines of absent folders the window shows under its summary; more are
// counted in one line after them.
constexpr std::size_t kNotedFolders = 3;
// Folders the removal question names.
constexpr std::size_t kAskedFolders = 10;

std::string noteText(const std::vector<AbsentFolder>& folders) {
    std::string text;
    for (std::size_t i = 0; i < folders.size() && i < kNotedFolders; ++i)
        text += (i == 0 ? "" : "\n") + absentFolderText(folders[i]);
    if (folders.size() > kNotedFolders)
        text += "\n" + countText(folders.size() - kNotedFolders, "more folder", "more folders") + " like these.";
    return text;
}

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

// The result window; it owns the check it shows.
class CheckLibraryWindow : public Fl_Window {
public:
    explicit CheckLibraryWindow(LibraryCheck found) : Fl_Window(640, 400, "Check Library"), check(std::move(found)) {
        summary = new Fl_Box(10, 10, 620, 25);
        summary->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        note = new Fl_Box(10, 40, 620, 1);
        note->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_TOP | FL_ALIGN_WRAP);
        note->labelcolor(FL_RED);
        note->hide();
        list = new Fl_Browser(10, 45, 620, 305);
        list->format_char(0);  // names are shown as they are, '@' included
        static const int columns[] = {180, 320, 0};
        list->column_widths(columns);
        remove = new Fl_Button(10, 365, 200, 25, "Remove from Catalogue");
        remove->callback(removeCallback, this);
        auto* close = new Fl_Button(530, 365, 100, 25, "Close");
        close->callback(closeDialogCallback, this);
        callback(closeDialogCallback, this);
        end();
        showCheck();
    }

private:
    static void removeCallback(Fl_Widget*, void* window) { static_cast<CheckLibraryWindow*>(window)->removeMissing(); }

    void showCheck() {
        const std::string removedText =
            removed == 0 ? ""
                         : "Removed " + countText(removed, "missing file", "missing files") + " from the catalogue. ";
        summary->copy_label((removedText + summaryText(check)).c_str());
        showNote();
        list->clear();
        for (const CheckedFile& row : check.missing) addRow(row, row.finding);
        for (const CheckedFile& row : check.unchecked) addRow(row, "could not be checked: " + row.finding);
        if (check.missing.empty()) remove->deactivate();
        redraw();
    }

    // The absent folders between the summary and the list, which gives up
    // the room they need.
    void showNote() {
        const std::string text = noteText(check.absentFolders);
        note->copy_label(text.c_str());
        // Long folder names wrap; the note is as tall as its wrapped lines.
        int width = note->w(), height = 0;
        fl_font(note->labelfont(), note->labelsize());
        if (!text.empty()) fl_measure(text.c_str(), width, height, 0);
        note->size(note->w(), std::max(height, 1));
        if (text.empty())
            note->hide();
        else
            note->show();
        const int listTop = 45 + (text.empty() ? 0 : height + 5);
        list->resize(list->x(), listTop, list->w(), 350 - listTop);
    }

    void addRow(const CheckedFile& row, const std::string& finding) {
        list->add((row.file.entry.fileName + "\t" + row.file.entry.fileLocation + "\t" + finding).c_str());
    }

    // Which missing files the user chose to remove: all, or only those outside absent folders.
    bool chooseRemoval(bool& onlyOthers) {
        const auto grouped = static_cast<std::size_t>(std::count_if(
            check.missing.begin(), check.missing.end(), [](const CheckedFile& row) { return row.belowAbsentFolder; }));
        onlyOthers = false;
        if (grouped == 0) {
            const std::string question =
                "Remove " + countText(check.missing.size(), "missing file", "missing files") +
                " from the catalogue? Their tags stay. Files on a drive or share that is not connected show as "
                "missing too.";
            return libraryQuestion()(question.c_str(), "Cancel", "Remove", nullptr) == 1;
        }
        const bool othersToo = grouped < check.missing.size();
        const int answer = libraryQuestion()(absentRemovalQuestion(check, grouped).c_str(), "Cancel", "Remove All",
                                             othersToo ? "Remove Others" : nullptr);
        onlyOthers = othersToo && answer == 2;
        return answer == 1 || onlyOthers;
    }

    void removeMissing() {
        bool onlyOthers = false;
        if (!chooseRemoval(onlyOthers)) return;
        const auto chosen = [onlyOthers](const CheckedFile& row) { return !onlyOthers || !row.belowAbsentFolder; };
        std::vector<long long> uids;
        for (const CheckedFile& row : check.missing)
            if (chosen(row)) uids.push_back(row.file.fileUID);
        if (databaseCalls->removeFiles(uids) != 0) {
            showAlert(databaseCalls->lastWriteFailure().c_str());
            return;
        }
        removed += uids.size();
        check.missing.erase(std::remove_if(check.missing.begin(), check.missing.end(), chosen), check.missing.end());
        if (!onlyOthers) check.absentFolders.clear();
        reloadLists();
        showCheck();
    }

    LibraryCheck check;
    std::size_t removed = 0;
    Fl_Box* summary = nullptr;
    Fl_Box* note = nullptr;
    Fl_Browser* list = nullptr;
    Fl_Button* remove = nullptr;
};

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

void checkFolder(const FolderFiles& folder, LibraryCheck& check) {
    const std::string path(folder.first);
    const FolderListing listing = listFolder(path);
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

void checkLibraryCallback(Fl_Widget*, void*) {
    if (!databaseSelected) {
        showAlert("Please select or create a database before checking the library.");
        return;
    }
    const auto files = databaseCalls->getCataloguedFiles();
    if (!files) {
        showAlert("The catalogue's files could not be read; nothing was checked.");
        return;
    }
    LibraryCheck check = checkLibrary(*files);
    for (const CheckedFile& row : check.unchecked)
        console::err("Could not check " + row.file.entry.fileLocation + ": " + row.finding);
    console::out("Checked " + std::to_string(check.checked) +
                 " catalogued files: " + std::to_string(check.missing.size()) + " missing, " +
                 std::to_string(check.unchecked.size()) + " could not be checked.");
    for (const AbsentFolder& absent : check.absentFolders) console::out(absentFolderText(absent));
    auto* window = new CheckLibraryWindow(std::move(check));
    window->set_modal();
    window->show();
}

void reloadLists() {
    allFiles = databaseCalls->getAllFiles();
    displayedFiles = &allFiles;
    refreshFileBrowser();
    allTags = databaseCalls->getAllTags();
    showTags(allTags);
}

std::string absentFolderText(const AbsentFolder& absent) {
    return countText(absent.files, "file", "files") + " below " + absent.folder +
           ": the folder is missing or empty \xE2\x80\x94 a drive or share that is not connected?";
}

void setLibraryQuestion(LibraryQuestion question) {
    libraryQuestion() = question ? std::move(question) : LibraryQuestion(realQuestion);
}
