#include "ui/TagEditCommands.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Browser.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/fl_ask.H>

#include <utility>
#include <vector>

#include "catalogue/DatabaseCalls.h"
#include "core/Console.h"
#include "ui/AddTagsDialog.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "ui/FileClicks.h"
#include "ui/FileList.h"
#include "ui/ListOptions.h"
#include "ui/TagLists.h"
#include "ui/TagUndo.h"

namespace {

int realQuestion(const char* message, const char* button0, const char* button1) {
    return fl_choice("%s", button0, button1, nullptr, message);
}

bool realNameQuestion(const char* message, std::string& name) {
    const char* answer = fl_input("%s", name.c_str(), message);
    if (answer == nullptr) return false;
    name = answer;
    return true;
}

struct Dialogs {
    TagQuestion question = realQuestion;
    TagNameQuestion nameQuestion = realNameQuestion;
    TagAlert alert = alertInWindow;
};

Dialogs& dialogs() {
    static Dialogs seams;
    return seams;
}

Fl_Menu_Bar*& undoMenuBar() {
    static Fl_Menu_Bar* bar = nullptr;
    return bar;
}

// A failure said in the window and on the console.
void tell(const std::string& words) {
    console::err(words);
    dialogs().alert(words.c_str());
}

void showUndoMenu() {
    Fl_Menu_Bar* bar = undoMenuBar();
    if (bar == nullptr) return;
    const int index = bar->find_index(undoTagChangeCallback);
    if (index < 0) return;
    // The label holds tag names: set as it is, not read as menu syntax.
    static std::string label;
    label.clear();
    for (const char c : tagUndo().menuLabel()) label += c == '&' ? std::string("&&") : std::string(1, c);
    bar->replace(index, label.c_str());
    Fl_Menu_Item* item = const_cast<Fl_Menu_Item*>(&bar->menu()[index]);
    if (tagUndo().available())
        item->activate();
    else
        item->deactivate();
    bar->redraw();
}

// One edit: run it, then record it or say why it failed.
template <typename Edit>
bool runTagEdit(Edit edit, const std::string& what) {
    TagChange change;
    if (edit(change) != kCatalogueDone) {
        tell(databaseCalls->lastWriteFailure());
        return false;
    }
    recordTagChange(std::move(change), what);
    return true;
}

// The Remove Tags window: its check list stands for the names, in order.
class RemoveTagsWindow : public Fl_Double_Window {
public:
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
        end();
        set_modal();
    }

private:
    void remove() {
        std::vector<std::string> checked;
        for (std::size_t k = 0; k < names.size(); ++k)
            if (list->checked(static_cast<int>(k + 1)) != 0) checked.push_back(names[k]);
        if (checked.empty()) {
            tell("No tag checked: check the tags to take off the chosen files.");
            return;
        }
        const std::string what = removeTagsLabel(checked.size(), locations.size());
        if (!runTagEdit(
                [&](TagChange& change) { return databaseCalls->removeTagsFromFiles(checked, locations, change); },
                what))
            return;
        closeDialogCallback(this, this);
        showListsAfterTagChange();
    }

    std::vector<std::string> locations;
    std::vector<std::string> names;
    Fl_Check_Browser* list = nullptr;
};

void toggleOption(Fl_Widget* menuBar, bool& option) {
    const Fl_Menu_Item* item = static_cast<Fl_Menu_Bar*>(menuBar)->mvalue();
    option = item != nullptr && item->value() != 0;
}

// "Files" read again, under the selected tags when there are any.
void showFilesReadAgain() {
    readAllFilesInOrder(*databaseCalls, allFiles);
    if (selectedTags.empty())
        refreshFileBrowser();
    else
        filterFilesByTags();
}

}  // namespace

void setTagEditDialogs(TagQuestion question, TagNameQuestion nameQuestion, TagAlert alert) {
    dialogs().question = question ? std::move(question) : TagQuestion(realQuestion);
    dialogs().nameQuestion = nameQuestion ? std::move(nameQuestion) : TagNameQuestion(realNameQuestion);
    dialogs().alert = alert ? std::move(alert) : TagAlert(alertInWindow);
}

void attachUndoMenu(Fl_Menu_Bar* menuBar) {
    undoMenuBar() = menuBar;
    showUndoMenu();
}

void recordTagChange(TagChange change, std::string what) {
    tagUndo().record(std::move(change), std::move(what));
    showUndoMenu();
}

void tagCatalogueOpened() {
    tagUndo().forget();
    showUndoMenu();
}

void undoTagChangeCallback(Fl_Widget*, void*) {
    if (!tagUndo().available()) return;
    std::string message;
    const std::vector<TagRenaming> renamed = tagUndo().change().renamed;
    const int result = tagUndo().undo(*databaseCalls, message);
    showUndoMenu();
    if (result == kCatalogueDone) {
        // A tag renamed back keeps its place in the selection, as the rename did.
        for (const auto& renaming : renamed) renameInSelection(selectedTags, renaming.to, renaming.from);
        showListsAfterTagChange();
    }
    if (!message.empty()) tell(result == kCatalogueDone ? "Undone in part. " + message : message);
}

void showTagMenu(const std::string& tag) {
    popUpActions(
        {{"Rename Tag…", [tag] { renameTagCommand(tag); }}, {"Delete Tag…", [tag] { deleteTagCommand(tag); }}});
}

void renameTagCommand(const std::string& tag) {
    std::string typed = tag;
    if (!dialogs().nameQuestion(("New name for the tag \"" + tag + "\":").c_str(), typed)) return;
    const std::string name = trimTagName(typed);
    const std::string refused = renameRefusal(tag, name);
    if (!refused.empty()) {
        tell(refused);
        return;
    }
    const long long existing = databaseCalls->filesCarryingTag(name);
    bool done = false;
    if (existing >= 0) {
        const long long own = databaseCalls->filesCarryingTag(tag);
        if (dialogs().question(mergeQuestion(tag, own < 0 ? 0 : own, name, existing).c_str(), "Cancel", "Merge") != 1)
            return;
        done = runTagEdit([&](TagChange& change) { return databaseCalls->mergeTag(tag, name, change); },
                          mergeLabel(tag, name));
    } else {
        done = runTagEdit([&](TagChange& change) { return databaseCalls->renameTag(tag, name, change); },
                          renameLabel(tag, name));
    }
    if (!done) return;
    renameInSelection(selectedTags, tag, name);
    showListsAfterTagChange();
}

void deleteTagCommand(const std::string& tag) {
    const long long files = databaseCalls->filesCarryingTag(tag);
    // A tag gone already is not asked about: the catalogue says why it cannot be deleted.
    if (files >= 0 && dialogs().question(deleteQuestion(tag, files).c_str(), "Cancel", "Delete") != 1) return;
    if (!runTagEdit([&](TagChange& change) { return databaseCalls->deleteTag(tag, change); }, deleteLabel(tag))) return;
    selectedTags.erase(std::remove(selectedTags.begin(), selectedTags.end(), tag), selectedTags.end());
    showListsAfterTagChange();
}

void showRemoveTagsWindow() {
    std::vector<std::string> locations = chosenLocations();
    if (locations.empty()) {
        tell("No file chosen: right-click a file, or Ctrl-click several, then Remove Tags.");
        return;
    }
    const std::vector<TagCount> counts = databaseCalls->tagCountsOfFiles(locations);
    if (databaseCalls->lastReadFailed()) return;  // the window was told already
    auto* window = new RemoveTagsWindow(std::move(locations), counts);
    window->show();
}

void showListsAfterTagChange() {
    std::vector<std::u16string> tags = databaseCalls->getAllTags();
    if (!databaseCalls->lastReadFailed()) {
        orderTags(tags);
        allTags = tags;
        if (tagFilterInput != nullptr && tagFilterInput->size() > 0)
            tagFilterCallback(tagFilterInput, nullptr);
        else
            showTags(std::move(tags));
        tagBrowser->redraw();
    }
    refreshSelectedTagsBrowser(mainWindow);
    showFilesReadAgain();
    if (!shownFileLocation.empty()) {
        tagsOfSelectedFile = databaseCalls->getTagsForFile(shownFileLocation);
        showTagsForFile(mainWindow);
    }
}

Fl_Choice* buildMatchChoice(int x, int y, int width, int height) {
    auto* choice = new Fl_Choice(x, y, width, height);
    choice->add("any");
    choice->add("all");
    choice->value(listOptions().match == TagMatch::All ? 1 : 0);
    choice->tooltip("Files carrying any of the selected tags, or all of them");
    choice->callback([](Fl_Widget* widget, void*) {
        listOptions().match = static_cast<Fl_Choice*>(widget)->value() == 1 ? TagMatch::All : TagMatch::Any;
        if (!selectedTags.empty()) filterFilesByTags();
    });
    return choice;
}

void sortFilesMenuCallback(Fl_Widget* menuBar, void*) {
    toggleOption(menuBar, listOptions().sortFiles);
    showFilesReadAgain();  // catalogue order comes back only from the catalogue
}

void sortTagsMenuCallback(Fl_Widget* menuBar, void*) {
    toggleOption(menuBar, listOptions().sortTags);
    if (tagFilterInput != nullptr) tagFilterCallback(tagFilterInput, nullptr);
}

void filterFoldersMenuCallback(Fl_Widget* menuBar, void*) {
    toggleOption(menuBar, listOptions().filterFolders);
    if (fileFilterInput != nullptr && fileFilterInput->size() > 0) fileFilterCallback(fileFilterInput, nullptr);
}
