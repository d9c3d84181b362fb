// The "File/Run File Loader" command and the progress it shows.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

class Fl_Widget;
class ImportWatcher;

// Menu "File/Run File Loader": asks for a top folder, imports it into the open
// catalogue, refreshes "Files" and "Tags", and reports time and count.
void runFileLoaderCallback(Fl_Widget* widget, void* data);

// The native folder chooser titled title: the chosen folder (UTF-8), or
// nothing when it was cancelled or failed. The window's prompts choose folders with it.
std::optional<std::string> showNativeFolderChooser(const char* title = "Select Top Level Directory");

// What watches the import while it runs: the progress window over the main
// window unless a test puts another (or nothing) here.
extern std::function<std::unique_ptr<ImportWatcher>()> makeImportWatcher;
