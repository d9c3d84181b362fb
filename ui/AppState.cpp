/*
 * Gives the callbacks plain names for the session's fields and holds the pointers to the main
 * window's widgets. The names are references, so a write through one changes the session itself.
 * resetAppState returns the data and the widgets to their empty state, while forgetWidgets drops
 * the pointers once the window is gone; neither deletes a widget.
 */
#include "ui/AppState.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include "catalogue/DatabaseCalls.h"
#include "session/Session.h"
#include "ui/FileListBrowser.h"
#include "ui/ListFingerprints.h"
#include "ui/ListThumbnails.h"
#include "ui/TagEditCommands.h"
#include "viewer/FLTKObjectViewer.h"

// Bound once, during static initialization, to the object session() returns then. A reference
// cannot be bound again, which is why a reset empties that object in place.
std::unique_ptr<DatabaseCalls>& databaseCalls = session().catalogueCalls;
std::vector<FileEntry>& allFiles = session().list.allFiles;
std::vector<FileEntry>& filteredFiles = session().list.filteredFiles;
std::vector<std::u16string>& allTags = session().list.allTags;
std::string& databasePath = session().databasePath;
std::vector<std::string>& selectedTags = session().list.selectedTags;
std::vector<std::string>& tagsOfSelectedFile = session().list.tagsOfChosenFile;
std::string& shownFileLocation = session().list.chosenFileLocation;
FLTKObjectViewer* objectViewer = nullptr;
Fl_Box* databaseNameBox = nullptr;
FileListBrowser* fileBrowser = nullptr;
Fl_Hold_Browser* tagBrowser = nullptr;
Fl_Input* fileFilterInput = nullptr;
Fl_Input* tagFilterInput = nullptr;
Fl_Hold_Browser* selectedTagsBrowser = nullptr;
Fl_Text_Display* tagsForFileDisplay = nullptr;
std::string& databaseName = session().databaseName;
std::vector<std::string>& selectedFilePaths = session().list.chosenPaths;
std::vector<std::int32_t>& selectedFileLines = session().list.chosenLines;
bool& databaseSelected = session().databaseSelected;
std::atomic<std::int32_t>& filesProcessed = session().filesProcessed;
Fl_Double_Window* mainWindow = nullptr;

// Thumbnails and fingerprints are stopped before the session's lists are emptied. Null widgets are
// skipped, so this also works before the window is built and after forgetWidgets.
void resetAppState() {
    // No catalogue, nothing to make pictures of; whether they are shown stays.
    listThumbnails().start({});
    stopFingerprints();  // its line shows the count gone
    session().reset();
    showUndoMenu();  // the record went with the session's
    camera = Camera();
    if (databaseNameBox != nullptr) databaseNameBox->copy_label("None");
    // The browser keeps a pointer to the listed vector, so it has to drop its lines along with the
    // data.
    if (fileBrowser != nullptr) fileBrowser->clear();
    for (Fl_Hold_Browser* list : {tagBrowser, selectedTagsBrowser})
        if (list != nullptr) list->clear();
    // Fl_Input::value does not run the input's callback, so emptying the filters starts no new
    // search.
    for (Fl_Input* input : {fileFilterInput, tagFilterInput})
        if (input != nullptr) input->value("");
    if (tagsForFileDisplay != nullptr && tagsForFileDisplay->buffer() != nullptr)
        tagsForFileDisplay->buffer()->text("");
}

const std::vector<FileEntry>& shownFiles() {
    return session().list.shownFiles();
}

// Must follow the window's deletion: from then on the null checks in resetAppState are what keep
// it off the deleted widgets.
void forgetWidgets() {
    attachUndoMenu(nullptr);
    objectViewer = nullptr;
    databaseNameBox = nullptr;
    fileBrowser = nullptr;
    tagBrowser = nullptr;
    fileFilterInput = nullptr;
    tagFilterInput = nullptr;
    selectedTagsBrowser = nullptr;
    tagsForFileDisplay = nullptr;
    mainWindow = nullptr;
}
