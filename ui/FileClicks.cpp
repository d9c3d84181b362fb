// Placeholder: the real callback lands with its subsystem.
#include "ui/FileClicks.h"

void fileBrowserCallback(Fl_Widget*, void*) {}
