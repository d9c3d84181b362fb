#include "ui/AddTagsDialog.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

#include "session/Session.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "ui/TagEditCommands.h"

namespace {

// The result window's widths and heights, in pixels.
constexpr int resultWidth = 300;
constexpr int reasonMargin = 10;
constexpr int reasonTop = 70;
constexpr int buttonHeight = 25;

// The height of reason's label wrapped to the reason box's width, at
// FLTK's default label font and size, never less than one button.
int wrappedReasonHeight(const std::string& reason) {
    int width = resultWidth - 2 * reasonMargin;
    int height = 0;
    fl_font(FL_HELVETICA, FL_NORMAL_SIZE);
    fl_measure(reason.c_str(), width, height);
    return std::max(height, buttonHeight);
}

// The outcome of a save; reason, when there is one, says why it failed, in
// a box of its own below "Failed to save tags", and the window grows to hold it.
void showSaveResult(bool saved, const std::string& reason) {
    const bool explained = !saved && !reason.empty();
    const int reasonHeight = explained ? wrappedReasonHeight(reason) : 0;
    const int okTop = explained ? reasonTop + reasonHeight + 5 : 70;
    auto* window = new Fl_Window(resultWidth, std::max(100, okTop + buttonHeight + 5), "Tag Save Results");
    window->callback(closeDialogCallback, window);
    auto* result = new Fl_Box(50, 40, 200, 25);
    result->copy_label(saved ? "Tags saved successfully" : "Failed to save tags");
    result->labelcolor(saved ? FL_GREEN : FL_RED);
    if (explained) {
        auto* box = new Fl_Box(reasonMargin, reasonTop, resultWidth - 2 * reasonMargin, reasonHeight);
        box->copy_label(reason.c_str());
        box->align(FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_CENTER);
    }
    auto* ok = new Fl_Button(100, okTop, 100, buttonHeight, "OK");
    ok->callback(closeDialogCallback, window);
    window->end();
    window->set_modal();
    window->show();
}

}  // namespace

void showAddTagsDialog() {
    auto* window = new Fl_Window(300, 150, "Add New Tag");
    window->resizable(window);
    window->size_range(300, 150);
    auto* tagInput = new Fl_Input(50, 50, 200, 25, "Tag:");
    tagInput->align(FL_ALIGN_LEFT);
    // Enter in the field saves, as the Save button does.
    tagInput->when(FL_WHEN_ENTER_KEY_ALWAYS);
    tagInput->callback(saveTagsCallback, tagInput);
    auto* save = new Fl_Button(50, 100, 100, 25, "Save");
    save->callback(saveTagsCallback, tagInput);
    window->callback(hideWindowCallback);
    auto* close = new Fl_Button(170, 100, 100, 25, "Close");
    close->callback(closeDialogCallback, window);
    window->end();
    window->set_modal();
    window->show();
}

void saveTagsCallback(Fl_Widget*, void* tagInput) {
    selectedFilePaths = session().list.chosenLocations();
    const TagsSaved result = session().addTags(static_cast<Fl_Input*>(tagInput)->value(), selectedFilePaths);
    showUndoMenu();
    showSaveResult(result.saved, result.reason);
    selectedFilePaths.clear();
}

void hideWindowCallback(Fl_Widget* window, void*) {
    closeDialogCallback(window, window);
}
