#include "ui/AppState.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>

#include "catalogue/DatabaseCalls.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "ui/FileListBrowser.h"
#include "ui/ListFingerprints.h"
#include "ui/ListThumbnails.h"
#include "viewer/FLTKObjectViewer.h"

std::unique_ptr<DatabaseCalls> databaseCalls = std::make_unique<DatabaseCalls>();
std::vector<FileEntry> allFiles;
std::vector<FileEntry> filteredFiles;
std::vector<std::u16string> allTags;
std::string databasePath;
std::vector<std::string> selectedTags;
std::vector<std::string> tagsOfSelectedFile;
FLTKObjectViewer* objectViewer = nullptr;
Fl_Box* databaseNameBox = nullptr;
FileListBrowser* fileBrowser = nullptr;
Fl_Hold_Browser* tagBrowser = nullptr;
Fl_Input* fileFilterInput = nullptr;
Fl_Input* tagFilterInput = nullptr;
Fl_Hold_Browser* selectedTagsBrowser = nullptr;
Fl_Text_Display* tagsForFileDisplay = nullptr;
std::string databaseName;
std::vector<std::string> selectedFilePaths;
std::vector<std::int32_t> selectedFileLines;
std::vector<FileEntry>* displayedFiles = &allFiles;
bool databaseSelected = false;
std::atomic<std::int32_t> filesProcessed{0};
Fl_Double_Window* mainWindow = nullptr;

void resetAppState() {
    // No catalogue, nothing to make pictures of; whether they are shown stays.
    listThumbnails().start({});
    stopFingerprints();
    // The start's store is the file's, without a connection (a server's store
    // in use is closed with it).
    databaseCalls->useStore(std::make_unique<SqliteStore>());
    allFiles.clear();
    filteredFiles.clear();
    allTags.clear();
    databasePath.clear();
    selectedTags.clear();
    tagsOfSelectedFile.clear();
    databaseName.clear();
    selectedFilePaths.clear();
    selectedFileLines.clear();
    displayedFiles = &allFiles;
    databaseSelected = false;
    filesProcessed = 0;
    camera = Camera();
    if (databaseNameBox != nullptr) databaseNameBox->copy_label("None");
    if (fileBrowser != nullptr) fileBrowser->clear();
    for (Fl_Hold_Browser* list : {tagBrowser, selectedTagsBrowser})
        if (list != nullptr) list->clear();
    for (Fl_Input* input : {fileFilterInput, tagFilterInput})
        if (input != nullptr) input->value("");
    if (tagsForFileDisplay != nullptr && tagsForFileDisplay->buffer() != nullptr)
        tagsForFileDisplay->buffer()->text("");
}

void forgetWidgets() {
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
