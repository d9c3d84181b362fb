// Placeholder: the real callback lands with its subsystem.
#include "scan/RunFileLoader.h"

void runFileLoaderCallback(Fl_Widget*, void*) {}
