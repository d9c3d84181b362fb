// The "File/Run File Loader" command and the folder chooser it asks with.
#pragma once

#include <optional>
#include <string>

class Fl_Widget;

// Menu "File/Run File Loader": asks for a top folder, imports it into the open
// catalogue, refreshes "Files" and "Tags", and reports time and count.
void runFileLoaderCallback(Fl_Widget* widget, void* data);

// The native folder chooser titled title: the chosen folder (UTF-8), or
// nothing when it was cancelled or failed. The window's prompts choose folders with it.
std::optional<std::string> showNativeFolderChooser(const char* title = "Select Top Level Directory");
