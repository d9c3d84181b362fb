// "About/About".
#pragma once

#include <string>

class Fl_Widget;

// Menu "About/About": shows the modal About window.
void aboutCallback(Fl_Widget* widget, void* data);

// The nine lines of the About window; the last gives the version.
extern const char* const aboutText;

// Where licenses.txt is: beside the executable (a build folder), or in the
// installed tree's share/dravenmoss/; empty when neither has it.
std::string licensesLocation();

// aboutText with that folder named after "See licenses.txt" when it is known.
std::string aboutTextWithLicences();

// The program's version, as the build names it ("1.0").
extern const char* const programVersion;
