// "About/About".
#pragma once

class Fl_Widget;

// Menu "About/About": shows the modal About window.
void aboutCallback(Fl_Widget* widget, void* data);

// The nine lines of the About window; the last gives the version.
extern const char* const aboutText;

// The program's version, as the build names it ("1.0").
extern const char* const programVersion;
