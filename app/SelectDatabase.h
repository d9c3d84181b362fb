// "File/Select Database": opens an existing catalogue or creates a new one.
#pragma once

#include <functional>
#include <string>

class Fl_Widget;
class Fl_Native_File_Chooser;

// Menu "File/Select Database": opens or creates a catalogue and fills both lists.
void selectDatabaseCallback(Fl_Widget* widget, void* data);

// Shows the prepared chooser; on 0 (a choice was made) chosenPath holds the
// UTF-8 path. Returns what Fl_Native_File_Chooser::show returns.
using DatabaseChooser = std::function<int(Fl_Native_File_Chooser& chooser, std::string& chosenPath)>;
// Asks a question with two buttons; 1 for the second button, else 0.
using DatabaseQuestion = std::function<int(const char* message, const char* button0, const char* button1)>;

// Tells the user why a catalogue could not be opened (fl_alert).
using DatabaseAlert = std::function<void(const char* message)>;

// Replace the dialogs (tests supply answers); an empty function restores the real one.
void setDatabaseChooser(DatabaseChooser chooser);
void setDatabaseQuestion(DatabaseQuestion question);
void setDatabaseAlert(DatabaseAlert alert);

// Opens the catalogue file at the path as "Select Database" does for a chosen
// file that is there, and lists it under "File/Recent Catalogues"; false when
// it cannot be (the reason in the alert). A file that is not there is
// "Catalogue not found: PATH" on the console, and in the alert unless quiet.
bool openCatalogueFileAt(const std::string& path, bool quiet);

// After a catalogue was opened: its name in the name box and in
// databaseName, databaseSelected set, both lists filled from it.
void showOpenedCatalogue(const std::string& name);

// The file-name part of a path: after its last '\' or '/' and after a drive prefix.
std::string lastPathComponent(const std::string& path);
