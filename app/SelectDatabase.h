#pragma once

class Fl_Widget;

// Menu "File/Select Database": opens or creates a catalogue.
void selectDatabaseCallback(Fl_Widget* widget, void* data);
