#include "ui/AddTagsDialog.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include <string>

#include "ui/Dialogs.h"
#include "ui/AppState.h"
#include "core/TextConversion.h"
#include "catalogue/DatabaseCalls.h"

namespace {

void showSaveResult(bool saved) {
    auto* window = new Fl_Window(300, 100, "Tag Save Results");
    window->callback(closeDialogCallback, window);
    auto* result = new Fl_Box(50, 40, 200, 25);
    result->copy_label(saved ? "Tags saved successfully" : "Failed to save tags");
    result->labelcolor(saved ? FL_GREEN : FL_RED);
    auto* ok = new Fl_Button(100, 70, 100, 25, "OK");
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
    const std::string text = static_cast<Fl_Input*>(tagInput)->value();
    const std::vector<FileEntry>& files = *displayedFiles;
    for (const std::int32_t line : selectedFileLines) {
        if (line < 1 || static_cast<std::size_t>(line) > files.size()) continue;
        selectedFilePaths.push_back(files[line - 1].fileLocation);
    }

    int result = 0;
    if (!text.empty()) {
        std::vector<std::u16string> paths;
        paths.reserve(selectedFilePaths.size());
        for (const std::string& path : selectedFilePaths) paths.push_back(utf8ToWide(path));
        result = databaseCalls->addTagsToFiles(cstrToWide(text.c_str()), std::move(paths));
    }
    showSaveResult(result == 0);
    selectedFilePaths.clear();
}

void hideWindowCallback(Fl_Widget* window, void*) {
    closeDialogCallback(window, window);
}
