// The state every callback shares. Process-wide, as the FLTK callbacks reach
// it without an object to carry it. The catalogue and the lists are the one
// session's (session/Session.h); the names below are that session's fields
// by their window names. The widgets belong to the main window (FLTK's groups
// delete their children); these pointers only name them.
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
class FileListBrowser;
class Fl_Hold_Browser;
class Fl_Input;
class Fl_Text_Display;

extern std::unique_ptr<DatabaseCalls>& databaseCalls;  // never null; the session's
extern std::vector<FileEntry>& allFiles;
extern std::vector<FileEntry>& filteredFiles;
extern std::vector<std::u16string>& allTags;
extern std::string& databasePath;
extern std::vector<std::string>& selectedTags;
extern std::vector<std::string>& tagsOfSelectedFile;
extern std::string& shownFileLocation;  // of the file whose tags "Tags for File" shows
extern FLTKObjectViewer* objectViewer;
extern Fl_Box* databaseNameBox;
extern FileListBrowser* fileBrowser;
extern Fl_Hold_Browser* tagBrowser;
extern Fl_Input* fileFilterInput;
extern Fl_Input* tagFilterInput;
extern Fl_Hold_Browser* selectedTagsBrowser;
extern Fl_Text_Display* tagsForFileDisplay;
extern std::string& databaseName;
extern std::vector<std::string>& selectedFilePaths;
extern std::vector<std::int32_t>& selectedFileLines;  // 1-based lines of fileBrowser
extern bool& databaseSelected;
extern std::atomic<std::int32_t>& filesProcessed;
extern Fl_Double_Window* mainWindow;  // null until the main window is built

// The list "Files" shows (allFiles or filteredFiles): line n is entry n-1.
const std::vector<FileEntry>& shownFiles();

// Every value above back to its start: no catalogue open, empty lists and
// record, no database chosen, the counter at 0, the camera at its start; the
// widgets, where they exist, emptied (the name box shows "None" again). The
// widgets themselves stay.
void resetAppState();

// Sets the widget pointers and mainWindow to null, once the main window that
// owned the widgets is deleted.
void forgetWidgets();
