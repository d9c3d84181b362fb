// The "File/Check Library" command: finds catalogued files that are gone from
// the disk, lists them, and removes them from the catalogue when asked.
#pragma once

#include "session/LibraryCheck.h"

class Fl_Widget;

// Menu "File/Check Library": checks the open catalogue and shows the result
// in the window "Check Library".
void checkLibraryCallback(Fl_Widget* widget, void* data);
