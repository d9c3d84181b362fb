// "File/Select Database": opens an existing catalogue or creates a new one.
#pragma once

#include <string>

class Fl_Widget;

// Menu "File/Select Database": opens or creates a catalogue and fills both lists.
void selectDatabaseCallback(Fl_Widget* widget, void* data);

// After a catalogue was opened: the session reads it (its name in
// databaseName, databaseSelected set, both lists), and the window shows it.
void showOpenedCatalogue(const std::string& name);
