#pragma once

class Fl_Widget;

// "File Filter:" input.
void fileFilterCallback(Fl_Widget* widget, void* data);
