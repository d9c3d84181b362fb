/*
 * Carries tag edits from menus and windows to the session and shows the outcome. Rename, delete
 * and undo share one path: the session acts, the undo item is refreshed whatever came of it, and
 * the lists are rebuilt only on success. The Remove Tags window joins that path once its checked
 * names are removed. The View toggles write their option into the session's list state before the
 * lists are filtered or read again.
 */
#include "ui/TagEditCommands.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>

#include <utility>
#include <vector>

#include "session/Prompts.h"
#include "session/Session.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "ui/FileClicks.h"
#include "ui/FileList.h"
#include "ui/TagLists.h"

namespace {

// Returned by reference so attachUndoMenu() can set it. Until then it is null and showUndoMenu()
// does nothing, so edits work without a menu bar.
Fl_Menu_Bar*& undoMenuBar() {
    static Fl_Menu_Bar* bar = nullptr;
    return bar;
}

}  // namespace

void showUndoMenu() {
    Fl_Menu_Bar* bar = undoMenuBar();
    if (bar == nullptr) return;
    // Found by callback, because the item's label changes with each undo record and could not be
    // searched for.
    const int index = bar->find_index(undoTagChangeCallback);
    if (index < 0) return;
    // The label holds tag names: set as it is, not read as menu syntax.
    static std::string label;
    label.clear();
    // FLTK takes a single '&' in a menu label as the mark of a shortcut letter; doubled it is
    // drawn as one, so "R&D" is passed as "R&&D".
    for (const char c : session().tagUndo.menuLabel()) label += c == '&' ? std::string("&&") : std::string(1, c);
    bar->replace(index, label.c_str());
    // Looked up after replace(), which may put a private copy of the item array in place of the
    // old one.
    Fl_Menu_Item* item = const_cast<Fl_Menu_Item*>(&bar->menu()[index]);
    if (session().tagUndo.available())
        item->activate();
    else
        item->deactivate();
    bar->redraw();
}

namespace {

// The Remove Tags window: its check list stands for the names, in order.
class RemoveTagsWindow : public Fl_Double_Window {
public:
    // The list is filled once, from counts taken before the window opened. The body has to use the
    // member locations, as chosen has already been moved from.
    RemoveTagsWindow(std::vector<std::string> chosen, const std::vector<TagCount>& counts)
        : Fl_Double_Window(360, 320, "Remove Tags"), locations(std::move(chosen)) {
        list = new Fl_Check_Browser(10, 10, 340, 260);
        for (const auto& count : counts) {
            names.push_back(count.name);
            list->add(tagCountLine(count, locations.size()).c_str());
        }
        auto* remove = new Fl_Button(150, 285, 95, 25, "Remove");
        remove->callback([](Fl_Widget* button, void*) { static_cast<RemoveTagsWindow*>(button->window())->remove(); });
        auto* close = new Fl_Button(255, 285, 95, 25, "Close");
        close->callback(closeDialogCallback, this);
        callback(closeDialogCallback, this);
        // Ends the group the window's constructor opened; without it, widgets created later would
        // become children of this window.
        end();
        set_modal();
    }

private:
    // On a refused or failed removal the window stays open with its checks as they were. After
    // closeDialogCallback() no member is touched any more.
    void remove() {
        std::vector<std::string> checked;
        for (std::size_t k = 0; k < names.size(); ++k)
            if (list->checked(static_cast<int>(k + 1)) != 0) checked.push_back(names[k]);
        if (!session().removeTags(checked, locations)) return;
        closeDialogCallback(this, this);
        showListsAfterTagChange();
    }

    std::vector<std::string> locations;
    std::vector<std::string> names;
    Fl_Check_Browser* list = nullptr;
};

// FLTK flips a toggle item before it runs the callback, so value() is already the new state. With
// no picked item the option is turned off.
void toggleOption(Fl_Widget* menuBar, bool& option) {
    const Fl_Menu_Item* item = static_cast<Fl_Menu_Bar*>(menuBar)->mvalue();
    option = item != nullptr && item->value() != 0;
}

}  // namespace

void attachUndoMenu(Fl_Menu_Bar* menuBar) {
    undoMenuBar() = menuBar;
    showUndoMenu();
}

void undoTagChangeCallback(Fl_Widget*, void*) {
    if (!session().tagUndo.available()) return;
    const bool undone = session().undoTagChange();
    showUndoMenu();
    if (undone) showListsAfterTagChange();
}

void showTagMenu(const std::string& tag) {
    popUpActions(
        {{"Rename Tag…", [tag] { renameTagCommand(tag); }}, {"Delete Tag…", [tag] { deleteTagCommand(tag); }}});
}

void renameTagCommand(const std::string& tag) {
    const std::optional<std::string> typed = prompts().text("New name for the tag \"" + tag + "\":", tag);
    // No answer ends the command before the session is touched; an empty text does not and is left
    // to renameTag().
    if (!typed) return;
    const bool renamed = session().renameTag(tag, *typed);
    showUndoMenu();
    if (renamed) showListsAfterTagChange();
}

void deleteTagCommand(const std::string& tag) {
    const bool deleted = session().deleteTag(tag);
    showUndoMenu();
    if (deleted) showListsAfterTagChange();
}

void showRemoveTagsWindow() {
    std::vector<std::string> locations = session().list.chosenLocations();
    const std::optional<std::vector<TagCount>> counts = session().tagCountsOf(locations);
    if (!counts) return;  // the session said why
    // The locations are moved only here, after tagCountsOf() has read them.
    auto* window = new RemoveTagsWindow(std::move(locations), *counts);
    window->show();
}

// Rebuilds each list from what the session holds. A text in the tag filter is applied again, so
// "Tags" stays narrowed after an edit, and "Files" is refilled from whichever list it was showing.
void showListsAfterTagChange() {
    showUndoMenu();
    if (tagFilterInput != nullptr && tagFilterInput->size() > 0)
        tagFilterCallback(tagFilterInput, nullptr);
    else
        showTags(allTags);
    tagBrowser->redraw();
    refreshSelectedTagsBrowser(mainWindow);
    fillFileBrowser(session().list.shown == ShownList::All ? allFiles : filteredFiles);
    if (!shownFileLocation.empty()) showTagsForFile(mainWindow);
}

Fl_Choice* buildMatchChoice(int x, int y, int width, int height) {
    auto* choice = new Fl_Choice(x, y, width, height);
    choice->add("any");
    choice->add("all");
    // The indexes follow the add() order: 0 is "any", 1 is "all". The callback below reads them
    // the same way, so a new entry must go after these two.
    choice->value(session().list.tagMatch == TagMatch::All ? 1 : 0);
    choice->tooltip("Files carrying any of the selected tags, or all of them");
    choice->callback([](Fl_Widget* widget, void*) {
        session().list.tagMatch = static_cast<Fl_Choice*>(widget)->value() == 1 ? TagMatch::All : TagMatch::Any;
        // With no tag selected the match mode changes nothing in "Files", so the lists are left
        // alone.
        if (!selectedTags.empty()) filterFilesByTags();
    });
    return choice;
}

void sortFilesMenuCallback(Fl_Widget* menuBar, void*) {
    toggleOption(menuBar, session().list.sortFiles);
    // Catalogue order comes back only from the catalogue.
    session().readListsAfterTagChange();
    showListsAfterTagChange();
}

void sortTagsMenuCallback(Fl_Widget* menuBar, void*) {
    toggleOption(menuBar, session().list.sortTags);
    // Runs with an empty filter text too, since the order concerns the full list as well.
    if (tagFilterInput != nullptr) tagFilterCallback(tagFilterInput, nullptr);
}

void filterFoldersMenuCallback(Fl_Widget* menuBar, void*) {
    toggleOption(menuBar, session().list.filterFolders);
    // The option matters only to a typed filter, so an empty one needs no new run.
    if (fileFilterInput != nullptr && fileFilterInput->size() > 0) fileFilterCallback(fileFilterInput, nullptr);
}
