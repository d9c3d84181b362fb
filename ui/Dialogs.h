// What the program's dialog windows share.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class Fl_Widget;

// Tells the user in an alert window (fl_alert); the default of the commands'
// replaceable alerts. The text is wrapped (wrapForAlert), so a long reason
// never makes a window wider than the screen.
void alertInWindow(const char* message);

// A window titled `title` with the text above one button for each option and
// "Close"; the chosen option's index, or -1 when closed.
int chooseInWindow(const std::string& title, const std::string& text, const std::vector<std::string>& options);

// The text with its lines broken at blanks so none holds more than `columns`
// characters (a word longer than that, a path say, is broken after a '/' or,
// without one, at the limit; a character's UTF-8 bytes stay together). Its own
// line breaks stay.
std::string wrapForAlert(const std::string& text, std::size_t columns = 80);

// Lets worker threads wake the event loop with their results (Fl::awake): the
// toolkit's wake-up pipe exists only once its lock is taken, on the FLTK thread,
// which then holds it except while it waits for events. Safe to call again.
void enableToolkitThreads();

// Hides the window given as user data and releases it after the callback.
void closeDialogCallback(Fl_Widget* widget, void* window);
