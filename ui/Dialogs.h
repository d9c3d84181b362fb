// What the program's dialog windows share.
#pragma once

class Fl_Widget;

// Hides the window given as user data and releases it after the callback.
void closeDialogCallback(Fl_Widget* widget, void* window);
