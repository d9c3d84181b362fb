// The window side of the tag edits: the Remove Tags window, the tag lists'
// right-click menu with Rename and Delete, "Edit/Undo", the "any"/"all"
// choice and the View toggles. Thin: the catalogue does the work
// (DatabaseCalls' tag edits), TagUndo keeps the undo, ListOptions the lists' rules.
#pragma once

#include <functional>
#include <string>

#include "catalogue/TagChange.h"

class Fl_Choice;
class Fl_Menu_Bar;
class Fl_Widget;

// A question with two buttons; the index of the one chosen (0 also when dismissed).
using TagQuestion = std::function<int(const char* message, const char* button0, const char* button1)>;
// Asks for a name, prefilled with name; false when cancelled.
using TagNameQuestion = std::function<bool(const char* message, std::string& name)>;
using TagAlert = std::function<void(const char* message)>;
// Replace the dialogs (tests answer them); an empty function restores fl_choice, fl_input, fl_alert.
void setTagEditDialogs(TagQuestion question, TagNameQuestion nameQuestion, TagAlert alert);

// The menu bar whose "Edit/Undo" item follows the undo record.
void attachUndoMenu(Fl_Menu_Bar* menuBar);
// "Edit/Undo": takes the last tag change back and shows the lists as they are then.
void undoTagChangeCallback(Fl_Widget* widget, void* data);
// Keeps change as the one "Edit/Undo" takes back.
void recordTagChange(TagChange change, std::string what);
// Another catalogue is open: nothing of the last one can be undone.
void tagCatalogueOpened();

// Right click on a tag in "Tags" or "Selected Tags".
void showTagMenu(const std::string& tag);
void renameTagCommand(const std::string& tag);
void deleteTagCommand(const std::string& tag);

// "Remove Tags…" of the file list's menu: a window of every tag the chosen
// files carry, each with a check box and its count.
void showRemoveTagsWindow();

// "Tags", "Selected Tags", "Files" and "Tags for File" read again after a change.
void showListsAfterTagChange();

// The "any"/"all" choice beside "Selected Tags", set from the run's options.
Fl_Choice* buildMatchChoice(int x, int y, int width, int height);
// The View menu's toggles: sort files, sort tags, filter matches folders.
void sortFilesMenuCallback(Fl_Widget* menuBar, void* data);
void sortTagsMenuCallback(Fl_Widget* menuBar, void* data);
void filterFoldersMenuCallback(Fl_Widget* menuBar, void* data);
