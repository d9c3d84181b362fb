// Placeholder: the real callback lands with its subsystem.
#include "ui/TagLists.h"

void tagFilterCallback(Fl_Widget*, void*) {}
