// Placeholder: the real callback lands with its subsystem.
#include "ui/FileList.h"

void fileFilterCallback(Fl_Widget*, void*) {}
