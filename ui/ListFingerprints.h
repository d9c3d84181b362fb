// The fingerprinting of the open catalogue as the window runs it: started
// when a catalogue opens and after an import, polled on the FLTK thread (which
// owns the catalogue's connection), its count on the line below the pane.
#pragma once

#include "scan/CatalogueFingerprints.h"

class Fl_Box;

// The one fingerprinting of the window.
CatalogueFingerprints& catalogueFingerprints();

// The line that shows the count (right-aligned, so it sits beside the
// thumbnails' count); null when the window is gone.
void attachFingerprintProgress(Fl_Box* progress);
// Starts on the catalogue databaseCalls holds.
void startFingerprints();
// Stops at once, before a catalogue switch or on quit.
void stopFingerprints();
