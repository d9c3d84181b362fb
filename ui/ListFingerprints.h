// The fingerprinting of the session's catalogue as the window runs it: started
// when a catalogue opens and after an import, polled on the FLTK thread (which
// owns the catalogue's connection), its count on the line below the pane.
#pragma once

#include "scan/CatalogueFingerprints.h"

class StatusLine;

// The session's fingerprinting.
CatalogueFingerprints& catalogueFingerprints();

// The line that shows the count beside the thumbnails'; null when the window is gone.
void attachFingerprintProgress(StatusLine* progress);
// Starts on the session's catalogue.
void startFingerprints();
// Stops at once, before a catalogue switch or on quit.
void stopFingerprints();
