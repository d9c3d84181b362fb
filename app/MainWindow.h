// Start-up: tooltip settings, the window size from config.ini, the main window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Fl_Double_Window;
class Fl_Menu_Bar;
class Fl_Box;
class DatabaseCalls;
class StatusLine;
struct ListModel;

struct WindowSize {
    int width = 800;
    int height = 600;
};

// The main window and the two widgets that only start-up names. The window
// owns every widget in it, these two included.
struct MainWindow {
    Fl_Double_Window* window = nullptr;
    Fl_Menu_Bar* menuBar = nullptr;
    Fl_Box* captionBox = nullptr;  // "Database Currently Loaded: "
    // The line below the pane: the shown model on its left ("/m/Ford/mustang.stl — 42.0 ×
    // 18.5 × 12.0 mm"), and as its label, on its right, "Thumbnails: 1,234 of 15,000",
    // empty when there is no work.
    StatusLine* statusLine = nullptr;
    Fl_Box* thumbnailProgress = nullptr;  // the same widget, as the thumbnails see it
};

// Tooltips for the whole process: always shown, after 0.1 s, red on yellow.
void applyTooltipSettings();

// The text font: one that can show folder and file names in any script.
void applyFontSettings();

// Reads the window size from the INI file. Empty when the file cannot be
// opened (both error lines written). A width or height that is no whole
// number from 1 to 16384 is reported on the error stream and replaced by its
// default.
std::optional<WindowSize> readWindowSize(const std::string& iniPath);

// The extensions an import catalogues, from [Library] extensions: .stl and
// .obj without the key; an unusable list is reported and gives them too.
std::vector<std::u16string> readLibraryExtensions(const std::string& iniPath);
// The archive kinds [Library] archives names; none without the key.
std::vector<std::u16string> readLibraryArchives(const std::string& iniPath);

// The names a walk passes over, from [Library] ignore: none without the key.
std::vector<std::u16string> readIgnorePatterns(const std::string& iniPath);
// The lists' settings of [View] (match = any | all; sort_files, sort_tags,
// filter_folders = on | off) and [Library] folder_tags = path | chosen, into
// the list model's options and calls. A missing key keeps its default (any,
// off, path); an unusable value is reported and does the same.
void readListSettings(const std::string& iniPath, ListModel& options, DatabaseCalls& calls);
// [Library] folder_tags alone, for a front end without lists: true for chosen.
bool readFolderTagsFromChosen(const std::string& iniPath);
// The largest model file the pane reads, in bytes, from [View]
// largest_model_mb: 2048 MB without the key; a value that is no positive
// whole number is reported and gives that too.
std::uint64_t readLargestModelBytes(const std::string& iniPath);

// Builds the main window with every widget and callback; does not show it.
// The named widgets go to the application state.
MainWindow buildMainWindow(const WindowSize& size);

// The whole program: start-up, the event loop, the orderly end. Exit status.
// "--version" as the first argument prints the version and ends; otherwise
// the first argument that does not start with '-' names a model to show (see
// CommandLineModel.h) and the others are ignored.
int runApplication(int argc, char** argv);
