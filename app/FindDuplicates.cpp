/*
 * Lists groups of catalogued files with equal content and lets the user merge a group's tags or
 * take copies out of the catalogue. The search runs once per command; the window keeps its result
 * and trims it after a removal, while tags are read from the catalogue whenever the list is
 * filled. The list is flat, so a parallel vector maps its lines back to a group and copy. Both
 * actions turn the selection into those indices, change the catalogue, refresh the main window's
 * lists and then refill this one.
 */
#include "app/FindDuplicates.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Multi_Browser.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <set>

#include "ui/FileList.h"
#include "ui/TagLists.h"
#include "catalogue/DatabaseCalls.h"
#include "core/Console.h"
#include "core/TextConversion.h"
#include "ui/AppState.h"
#include "session/Prompts.h"
#include "session/Session.h"
#include "ui/Dialogs.h"

namespace {

// The lists read again and shown, as after an import.
void showListsAgain() {
    // Only a list that the session reports as refreshed is shown again.
    const Session::Refreshed refreshed = session().refreshLists();
    if (refreshed.files) refreshFileBrowser();
    if (refreshed.tags) showTags(allTags);
}

std::string counted(std::size_t count, const char* one, const char* many) {
    return withThousands(count) + " " + (count == 1 ? one : many);
}

// One line of the list: a group's heading or one of its copies.
struct Line {
    std::size_t group;
    std::ptrdiff_t copy;  // -1 for the heading
};

class FindDuplicatesWindow : public Fl_Window {
public:
    explicit FindDuplicatesWindow(DuplicateSearch found)
        : Fl_Window(700, 420, "Find Duplicates"), search(std::move(found)) {
        summary = new Fl_Box(10, 10, 680, 25);
        summary->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
        list = new Fl_Multi_Browser(10, 40, 680, 330);
        list->format_char(0);  // names are shown as they are, '@' included
        static const int columns[] = {200, 330, 0};
        list->column_widths(columns);
        auto* merge = new Fl_Button(10, 385, 120, 25, "Merge Tags");
        // A lambda without captures converts to FLTK's plain function pointer, so the window
        // travels as the callback's data.
        merge->callback([](Fl_Widget*, void* window) { static_cast<FindDuplicatesWindow*>(window)->mergeTags(); },
                        this);
        auto* remove = new Fl_Button(140, 385, 200, 25, "Remove from Catalogue");
        remove->callback([](Fl_Widget*, void* window) { static_cast<FindDuplicatesWindow*>(window)->removeCopies(); },
                         this);
        auto* close = new Fl_Button(590, 385, 100, 25, "Close");
        close->callback(closeDialogCallback, this);
        callback(closeDialogCallback, this);
        end();
        showSearch();
    }

private:
    void showSearch() {
        summary->copy_label(duplicatesSummaryText(search).c_str());
        list->clear();
        lines.clear();
        for (std::size_t g = 0; g < search.groups.size(); ++g) {
            const DuplicateGroup& group = search.groups[g];
            list->add(
                (counted(group.copies.size(), "copy", "copies") + ", " + withThousands(group.size) + " bytes each")
                    .c_str());
            lines.push_back({g, -1});
            for (std::size_t c = 0; c < group.copies.size(); ++c) {
                const FileEntry& entry = group.copies[c].entry;
                std::string tags;
                // Tags are asked for anew for each copy, so a refill after mergeTags shows the
                // merged tags although search itself has not changed.
                for (const auto& tag : databaseCalls->getTagsForFile(entry.fileLocation))
                    tags += (tags.empty() ? "" : ", ") + tag;
                list->add(("    " + entry.fileName + "\t" + entry.fileLocation + "\t" + tags).c_str());
                lines.push_back({g, static_cast<std::ptrdiff_t>(c)});
            }
        }
        redraw();
    }

    std::vector<Line> chosenLines() const {
        std::vector<Line> chosen;
        for (int line = 1; line <= list->size(); ++line)
            if (list->selected(line)) chosen.push_back(lines[static_cast<std::size_t>(line - 1)]);
        return chosen;
    }

    // Every copy of each group with a chosen line gets the group's tags.
    void mergeTags() {
        // The set makes a group count once, however many of its lines are chosen; its heading
        // alone is enough to choose it.
        std::set<std::size_t> groups;
        for (const Line& line : chosenLines()) groups.insert(line.group);
        if (groups.empty()) return prompts().alert("Choose a group (or one of its copies) first.");
        for (const std::size_t g : groups) {
            std::set<std::string> names;
            std::vector<std::u16string> paths;
            for (const CataloguedFile& copy : search.groups[g].copies) {
                for (auto& tag : databaseCalls->getTagsForFile(copy.entry.fileLocation)) names.insert(tag);
                paths.push_back(utf8ToWide(copy.entry.fileLocation));
            }
            if (names.empty()) continue;
            std::vector<std::u16string> typed;
            for (const auto& name : names) typed.push_back(utf8ToWide(name));
            // If one copy has "red" and another "blue", names holds both and both are sent for
            // every path of the group, including tags a copy already has.
            if (databaseCalls->store().addTags(typed, paths) != kCatalogueDone)
                return prompts().alert(databaseCalls->lastWriteFailure());
        }
        showListsAgain();
        showSearch();
    }

    // The chosen copies' rows and links go; the files on the disk stay.
    void removeCopies() {
        std::vector<long long> uids;
        // Headings carry copy -1 and are skipped, so choosing only a heading ends in the alert
        // below. The uids are collected before anything is erased, because the indices in lines
        // refer to search as it was last shown.
        for (const Line& line : chosenLines())
            if (line.copy >= 0) uids.push_back(search.groups[line.group].copies[line.copy].fileUID);
        if (uids.empty()) return prompts().alert("Choose the copies to remove from the catalogue first.");
        if (!session().removeFiles(uids)) return;
        const std::set<long long> gone(uids.begin(), uids.end());
        for (DuplicateGroup& group : search.groups) {
            group.copies.erase(
                std::remove_if(group.copies.begin(), group.copies.end(),
                               [&](const CataloguedFile& copy) { return gone.count(copy.fileUID) != 0; }),
                group.copies.end());
        }
        // A group of 3 with 2 copies removed has 1 left, which duplicates nothing, so the whole
        // group goes.
        search.groups.erase(std::remove_if(search.groups.begin(), search.groups.end(),
                                           [](const DuplicateGroup& group) { return group.copies.size() < 2; }),
                            search.groups.end());
        // The lists were read again, as after an import.
        refreshFileBrowser();
        showTags(allTags);
        showSearch();
    }

    DuplicateSearch search;
    std::vector<Line> lines;
    Fl_Box* summary = nullptr;
    Fl_Multi_Browser* list = nullptr;
};

}  // namespace

// Two groups and one empty file, with everything fingerprinted, give "2 groups of copies. 1 file
// of 0 bytes not listed (all alike)."
std::string duplicatesSummaryText(const DuplicateSearch& search) {
    std::string text = search.groups.empty() ? std::string("No duplicates found.")
                                             : counted(search.groups.size(), "group", "groups") + " of copies.";
    if (search.emptyFiles > 0)
        text += " " + counted(search.emptyFiles, "file", "files") + " of 0 bytes not listed (all alike).";
    if (search.withoutFingerprint > 0)
        text += " " + counted(search.withoutFingerprint, "file", "files") + " not compared yet (no fingerprint).";
    return text;
}

void findDuplicatesCallback(Fl_Widget*, void*) {
    std::optional<DuplicateSearch> search = session().findDuplicates();
    if (!search) return;
    // The summary is logged before the search is moved into the window, since its contents cannot
    // be relied on afterwards.
    console::out("Find Duplicates: " + duplicatesSummaryText(*search));
    auto* window = new FindDuplicatesWindow(std::move(*search));
    window->set_modal();
    window->show();
}
