// What the program's dialog windows share.
#pragma once

class Fl_Widget;

// Tells the user in an alert window (fl_alert); the default of the commands'
// replaceable alerts.
void alertInWindow(const char* message);

// Lets worker threads wake the event loop with their results (Fl::awake): the
// toolkit's wake-up pipe exists only once its lock is taken, on the FLTK thread,
// which then holds it except while it waits for events. Safe to call again.
void enableToolkitThreads();

// Hides the window given as user data and releases it after the callback.
void closeDialogCallback(Fl_Widget* widget, void* window);
