// The "File/Run File Loader" command and the two seams through which it talks to the user.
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

// The native folder chooser "Select Top Level Directory": the chosen folder
// (UTF-8), or nothing when it was cancelled or failed.
std::optional<std::string> showNativeFolderChooser();

// What the command uses to choose the folder and to show its alert; tests put
// their own here so the real callback runs without a modal dialog.
extern std::function<std::optional<std::string>()> chooseTopFolder;  // showNativeFolderChooser
extern std::function<void(const char* text)> showAlert;              // fl_alert
// What watches the import while it runs: the progress window over the main
// window unless a test puts another (or nothing) here.
extern std::function<std::unique_ptr<ImportWatcher>()> makeImportWatcher;
