#pragma once

class Fl_Widget;

// Menu "About/About".
void aboutCallback(Fl_Widget* widget, void* data);
// Hides the window given as user data.
void closeDialogCallback(Fl_Widget* widget, void* window);
