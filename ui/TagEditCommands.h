// The window side of the tag edits: the Remove Tags window, the tag lists'
// right-click menu with Rename and Delete, "Edit/Undo", the "any"/"all"
// choice and the View toggles. Thin: the session does the work and asks
// through prompts(); these show what it left in its lists.
#pragma once

#include <string>

class Fl_Choice;
class Fl_Menu_Bar;
class Fl_Widget;

// The menu bar whose "Edit/Undo" item follows the undo record.
void attachUndoMenu(Fl_Menu_Bar* menuBar);
// "Edit/Undo": takes the last tag change back and shows the lists as they are then.
void undoTagChangeCallback(Fl_Widget* widget, void* data);
// "Edit/Undo" named after, and enabled by, the session's undo record.
void showUndoMenu();

// Right click on a tag in "Tags" or "Selected Tags".
void showTagMenu(const std::string& tag);
void renameTagCommand(const std::string& tag);
void deleteTagCommand(const std::string& tag);

// "Remove Tags…" of the file list's menu: a window of every tag the chosen
// files carry, each with a check box and its count.
void showRemoveTagsWindow();

// "Tags", "Selected Tags", "Files" and "Tags for File" shown as the session read them after a change.
void showListsAfterTagChange();

// The "any"/"all" choice beside "Selected Tags", set from the run's options.
Fl_Choice* buildMatchChoice(int x, int y, int width, int height);
// The View menu's toggles: sort files, sort tags, filter matches folders.
void sortFilesMenuCallback(Fl_Widget* menuBar, void* data);
void sortTagsMenuCallback(Fl_Widget* menuBar, void* data);
void filterFoldersMenuCallback(Fl_Widget* menuBar, void* data);
