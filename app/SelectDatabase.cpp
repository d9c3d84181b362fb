// Placeholder: the real callback lands with its subsystem.
#include "app/SelectDatabase.h"

void selectDatabaseCallback(Fl_Widget*, void*) {}
