#include "ui/AppState.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Multi_Browser.H>
#include <FL/Fl_Text_Display.H>

#include "catalogue/DatabaseCalls.h"
#include "viewer/FLTKObjectViewer.h"

std::unique_ptr<DatabaseCalls> databaseCalls = std::make_unique<DatabaseCalls>();
std::vector<FileEntry> allFiles;
std::vector<FileEntry> filteredFiles;
std::vector<std::u16string> allTags;
std::string databasePath;
std::vector<std::string> selectedTags;
std::vector<std::string> tagsOfSelectedFile;
std::unique_ptr<FLTKObjectViewer> objectViewer;
std::unique_ptr<Fl_Box> databaseNameBox;
std::unique_ptr<Fl_Multi_Browser> fileBrowser;
std::unique_ptr<Fl_Hold_Browser> tagBrowser;
std::unique_ptr<Fl_Input> fileFilterInput;
std::unique_ptr<Fl_Input> tagFilterInput;
std::unique_ptr<Fl_Hold_Browser> selectedTagsBrowser;
std::unique_ptr<Fl_Text_Display> tagsForFileDisplay;
std::string databaseName;
std::vector<std::string> selectedFilePaths;
std::vector<std::int32_t> selectedFileLines;
std::vector<FileEntry>* displayedFiles = &allFiles;
bool databaseSelected = false;
std::atomic<std::int32_t> filesProcessed{0};
Fl_Double_Window* mainWindow = nullptr;
