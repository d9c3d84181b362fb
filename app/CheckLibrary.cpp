#include "app/CheckLibrary.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

#include <algorithm>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "app/RunFileLoader.h"
#include "core/TextConversion.h"
#include "core/Console.h"
#include "platform/Platform.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "ui/FileList.h"
#include "ui/TagLists.h"

namespace {

int realQuestion(const char* message, const char* button0, const char* button1) {
    return fl_choice("%s", button0, button1, nullptr, message);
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

// Re-reads "Files" and "Tags" from the catalogue, as after an import.
void reloadLists() {
    allFiles = databaseCalls->getAllFiles();
    displayedFiles = &allFiles;
    refreshFileBrowser();
    allTags = databaseCalls->getAllTags();
    showTags(allTags);
}

// The result window; it owns the check it shows.
class CheckLibraryWindow : public Fl_Window {
public:
    explicit CheckLibraryWindow(LibraryCheck found) : Fl_Window(640, 400, "Check Library"), check(std::move(found)) {
        summary = new Fl_Box(10, 10, 620, 25);
        summary->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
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
        list->clear();
        for (const CheckedFile& row : check.missing) addRow(row, row.finding);
        for (const CheckedFile& row : check.unchecked) addRow(row, "could not be checked: " + row.finding);
        if (check.missing.empty()) remove->deactivate();
        redraw();
    }

    void addRow(const CheckedFile& row, const std::string& finding) {
        list->add((row.file.entry.fileName + "\t" + row.file.entry.fileLocation + "\t" + finding).c_str());
    }

    void removeMissing() {
        const std::string question =
            "Remove " + countText(check.missing.size(), "missing file", "missing files") +
            " from the catalogue? Their tags stay. Files on a drive or share that is not connected show as "
            "missing too.";
        if (libraryQuestion()(question.c_str(), "Cancel", "Remove") != 1) return;
        std::vector<long long> uids;
        for (const CheckedFile& row : check.missing) uids.push_back(row.file.fileUID);
        if (databaseCalls->removeFiles(uids) != 0) {
            showAlert(databaseCalls->lastWriteFailure().c_str());
            return;
        }
        removed = check.missing.size();
        check.missing.clear();
        reloadLists();
        showCheck();
    }

    LibraryCheck check;
    std::size_t removed = 0;
    Fl_Box* summary = nullptr;
    Fl_Browser* list = nullptr;
    Fl_Button* remove = nullptr;
};

// A location cut at its last separator into its folder (the root "/" kept
// whole) and its name; no separator: no folder to list, and no name.
std::pair<std::string_view, std::string_view> splitLocation(const std::string& location) {
    const std::string_view all(location);
    const std::size_t cut = platform::lastPathSeparator(location);
    if (cut == std::string_view::npos) return {all, {}};
    return {all.substr(0, cut == 0 ? 1 : cut), all.substr(cut + 1)};
}

// Names of the regular files a folder's listing shows as such; empty when the
// folder cannot be listed (each file is then looked at alone).
std::unordered_set<std::u16string> regularFilesIn(const std::string& folder) {
    std::vector<platform::DirEntry> entries;
    std::string errorText;
    std::unordered_set<std::u16string> names;
    if (!platform::listDirectory(utf8ToWide(folder), entries, errorText)) return names;
    for (const platform::DirEntry& entry : entries)
        if (entry.nameIsText && entry.type == platform::DirEntry::Type::RegularFile) names.insert(entry.name);
    return names;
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
    const std::unordered_set<std::u16string> regular = regularFilesIn(std::string(folder.first));
    for (const auto& [file, name] : folder.second)
        if (regular.count(utf8ToWide(std::string(name))) == 0) lookAlone(*file, check);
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
        const auto [folder, name] = splitLocation(file.entry.fileLocation);
        byFolder[folder].emplace_back(&file, name);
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
    for (LibraryCheck& part : parts) {
        check.missing.insert(check.missing.end(), part.missing.begin(), part.missing.end());
        check.unchecked.insert(check.unchecked.end(), part.unchecked.begin(), part.unchecked.end());
    }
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
    auto* window = new CheckLibraryWindow(std::move(check));
    window->set_modal();
    window->show();
}

void setLibraryQuestion(LibraryQuestion question) {
    libraryQuestion() = question ? std::move(question) : LibraryQuestion(realQuestion);
}
