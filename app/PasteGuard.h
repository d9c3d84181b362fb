// Keeps text pasted from other programs within what an input takes.
#pragma once

#include <cstddef>

// The most one paste hands to an input, in bytes. Far beyond any name, filter
// or tag list a person enters, and half of the 32767 bytes an Fl_Input holds,
// so the part announced as pasted is the part the input keeps.
constexpr std::size_t kMaxPasteBytes = 16384;

// Looks at every window-system event before FLTK does: a longer paste is cut
// to kMaxPasteBytes, and a paste sent in pieces (which FLTK 1.3 cannot take
// without crashing) is received in full first. A cut is reported on the error
// stream and in an alert.
void installPasteGuard();
