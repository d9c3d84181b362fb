// The state every callback shares. Process-wide, as the FLTK callbacks reach
// it without an object to carry it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/FileEntry.h"

class DatabaseCalls;
class FLTKObjectViewer;
class Fl_Box;
class Fl_Double_Window;
class Fl_Multi_Browser;
class Fl_Hold_Browser;
class Fl_Input;
class Fl_Text_Display;

// Declared in destruction-safe order: the catalogue outlives every widget.
extern std::unique_ptr<DatabaseCalls> databaseCalls;  // never null
extern std::vector<FileEntry> allFiles;
extern std::vector<FileEntry> filteredFiles;
extern std::vector<std::u16string> allTags;
extern std::string databasePath;
extern std::vector<std::string> selectedTags;
extern std::vector<std::string> tagsOfSelectedFile;
extern std::unique_ptr<FLTKObjectViewer> objectViewer;
extern std::unique_ptr<Fl_Box> databaseNameBox;
extern std::unique_ptr<Fl_Multi_Browser> fileBrowser;
extern std::unique_ptr<Fl_Hold_Browser> tagBrowser;
extern std::unique_ptr<Fl_Input> fileFilterInput;
extern std::unique_ptr<Fl_Input> tagFilterInput;
extern std::unique_ptr<Fl_Hold_Browser> selectedTagsBrowser;
extern std::unique_ptr<Fl_Text_Display> tagsForFileDisplay;
extern std::string databaseName;
extern std::vector<std::string> selectedFilePaths;
extern std::vector<std::int32_t> selectedFileLines;  // 1-based lines of fileBrowser
extern std::vector<FileEntry>* displayedFiles;       // allFiles or filteredFiles: line n is entry n-1
extern bool databaseSelected;
extern std::atomic<std::int32_t> filesProcessed;
extern Fl_Double_Window* mainWindow;  // the main window; lives until the process ends
