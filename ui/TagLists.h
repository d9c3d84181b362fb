#pragma once

class Fl_Widget;

// "Tag Filter:" input.
void tagFilterCallback(Fl_Widget* widget, void* data);
