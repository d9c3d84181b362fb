/*
 * Runs a check of the catalogue and shows its outcome in a modal window that can remove the
 * missing files' entries. The check is made once, when the command starts; the window keeps that
 * result and trims it after a successful removal instead of checking the disk again. showCheck
 * draws everything from this state, so removeMissing finishes changing it before calling
 * showCheck. Files that could not be checked are listed too, but are never candidates for removal.
 */
#include "app/CheckLibrary.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Browser.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "session/Prompts.h"
#include "session/Session.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "ui/FileList.h"
#include "ui/TagLists.h"

namespace {

// Lines of absent folders the window shows under its summary; more are
// counted in one line after them.
constexpr std::size_t kNotedFolders = 3;

// With five absent folders the text has three folder lines and a fourth that counts the other 2;
// with none it is empty, which showNote takes as the sign to hide the note.
std::string noteText(const std::vector<AbsentFolder>& folders) {
    std::string text;
    for (std::size_t i = 0; i < folders.size() && i < kNotedFolders; ++i)
        text += (i == 0 ? "" : "\n") + absentFolderText(folders[i]);
    if (folders.size() > kNotedFolders)
        text += "\n" + countText(folders.size() - kNotedFolders, "more folder", "more folders") + " like these.";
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
        // The button is not activated again later: check.missing only shrinks while the window is
        // open.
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
        // fl_measure works with the current font, so the label's own font is set first; the
        // nonzero width makes it wrap the text at the note's width.
        fl_font(note->labelfont(), note->labelsize());
        if (!text.empty()) fl_measure(text.c_str(), width, height, 0);
        note->size(note->w(), std::max(height, 1));
        if (text.empty())
            note->hide();
        else
            note->show();
        // A note 32 pixels tall puts the list's top at 45 + 32 + 5 = 82 and its height at 350 - 82
        // = 268, so the lower edge stays at 350, above the buttons.
        const int listTop = 45 + (text.empty() ? 0 : height + 5);
        list->resize(list->x(), listTop, list->w(), 350 - listTop);
    }

    void addRow(const CheckedFile& row, const std::string& finding) {
        list->add((row.file.entry.fileName + "\t" + row.file.entry.fileLocation + "\t" + finding).c_str());
    }

    // Which missing files the user chose to remove: all, or only those outside absent folders.
    bool chooseRemoval(bool& onlyOthers) {
        const std::size_t grouped = filesBelowAbsentFolders(check);
        onlyOthers = false;
        if (grouped == 0) return prompts().question(removalQuestion(check), "Cancel", "Remove") == 1;
        // With 10 missing files of which 6 lie below absent folders, the other 4 can be removed
        // alone; when all 10 do, the third label is empty and an answer of 2 counts as a cancel.
        const bool othersToo = grouped < check.missing.size();
        const int answer =
            prompts().question(removalQuestion(check), "Cancel", "Remove All", othersToo ? "Remove Others" : "");
        onlyOthers = othersToo && answer == 2;
        return answer == 1 || onlyOthers;
    }

    void removeMissing() {
        bool onlyOthers = false;
        if (!chooseRemoval(onlyOthers)) return;
        // One predicate picks the uids and later the rows to erase, so the window drops exactly
        // the rows that were sent for removal.
        const auto chosen = [onlyOthers](const CheckedFile& row) { return !onlyOthers || !row.belowAbsentFolder; };
        std::vector<long long> uids;
        for (const CheckedFile& row : check.missing)
            if (chosen(row)) uids.push_back(row.file.fileUID);
        // A failed removal leaves the check and the window as they were.
        if (!session().removeFiles(uids)) return;
        removed += uids.size();
        check.missing.erase(std::remove_if(check.missing.begin(), check.missing.end(), chosen), check.missing.end());
        // When only the others were removed, the files below absent folders are still listed as
        // missing, so the note about those folders stays.
        if (!onlyOthers) check.absentFolders.clear();
        // The lists were read again, as after an import.
        refillShownFiles();
        showTags(allTags);
        showCheck();
    }

    LibraryCheck check;
    std::size_t removed = 0;
    Fl_Box* summary = nullptr;
    Fl_Box* note = nullptr;
    Fl_Browser* list = nullptr;
    Fl_Button* remove = nullptr;
};

}  // namespace

void checkLibraryCallback(Fl_Widget*, void*) {
    std::optional<LibraryCheck> check = session().checkCatalogue();
    if (!check) return;
    auto* window = new CheckLibraryWindow(std::move(*check));
    window->set_modal();
    window->show();
}
