// Placeholder: the real callback lands with its subsystem.
#include "app/AboutWindow.h"

void aboutCallback(Fl_Widget*, void*) {}
void closeDialogCallback(Fl_Widget*, void*) {}
