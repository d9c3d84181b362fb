// "File/Select Database": opens an existing catalogue or creates a new one.
#pragma once

#include <string>

class Fl_Widget;

// Menu "File/Select Database": opens or creates a catalogue and fills both lists.
void selectDatabaseCallback(Fl_Widget* widget, void* data);

// Opens the catalogue file at the path as "Select Database" does for a chosen
// file that is there, and lists it under "File/Recent Catalogues"; false when
// it cannot be (the reason in the alert). A file that is not there is
// "Catalogue not found: PATH" on the console, and in the alert unless quiet.
bool openCatalogueFileAt(const std::string& path, bool quiet);

// After a catalogue was opened: the session reads it (its name in
// databaseName, databaseSelected set, both lists), and the window shows it.
void showOpenedCatalogue(const std::string& name);
