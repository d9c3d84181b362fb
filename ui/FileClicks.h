// Clicks on the "Files" list: selection, "Tags for File", the model, the context menu.
#pragma once

#include <functional>
#include <string>
#include <vector>

class Fl_Widget;
class Fl_Window;
class Fl_Menu_Button;
struct Fl_Menu_Item;

// Callback of "Files": keeps selectedFileLines, shows the clicked file on a
// left click and pops up the context menu on a right click.
void fileBrowserCallback(Fl_Widget* widget, void* data);

// Shows line `line` of "Files" as a left click on it does (the line alone
// highlighted and recorded, its tags, its model) and scrolls it into view;
// a line outside the list does nothing.
void showFileLine(int line);

// Callback of the context menu's items: runs the item's action once, then frees it.
void menuItemCallback(Fl_Widget* widget, void* action);

// Writes tagsOfSelectedFile into "Tags for File" and redraws the window.
void showTagsForFile(Fl_Window* window);

// The text "Tags for File" shows: every name followed by ", ", with a line
// break before a name that would carry the line's count above 25.
std::string tagsForFileText(const std::vector<std::string>& tags);

// Shows the built context menu and runs the chosen item's callback (as
// Fl_Menu_::picked does); returns the chosen item, or null when dismissed.
using ContextMenuPopup = std::function<const Fl_Menu_Item*(Fl_Menu_Button& menu)>;
// A popup menu at the mouse with these items (label, action), shown through
// the popup above; the chosen item's action runs.
void popUpActions(const std::vector<std::pair<std::string, std::function<void()>>>& items);

// Replace the popup (tests choose an item); an empty function restores Fl_Menu_Button::popup.
void setContextMenuPopup(ContextMenuPopup popup);
