// "About/About" and the close button callback the dialogs share.
#pragma once

class Fl_Widget;

// Menu "About/About": shows the modal About window.
void aboutCallback(Fl_Widget* widget, void* data);

// Hides the window given as user data and releases it after the callback.
void closeDialogCallback(Fl_Widget* widget, void* window);

// The nine lines of the About window.
extern const char* const aboutText;
