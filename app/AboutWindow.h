// "About/About".
#pragma once

class Fl_Widget;

// Menu "About/About": shows the modal About window.
void aboutCallback(Fl_Widget* widget, void* data);

// The nine lines of the About window.
extern const char* const aboutText;
