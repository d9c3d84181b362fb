// "File/Connect to Catalogue Server…": opens a catalogue on a PostgreSQL server.
#pragma once

#include <string>

class Fl_Widget;

// Menu "File/Connect to Catalogue Server…": asks for a connection, opens the
// server's catalogue (its tables made on first use when the role may) in
// place of the one in use, and fills both lists. A refusal is shown in the
// window and changes nothing.
void connectServerCallback(Fl_Widget* widget, void* data);

// The window's password prompt: a connection field (a libpq URI or key=value text) and a
// password field whose text is shown as dots and kept nowhere.
bool askForServer(std::string& conninfo, std::string& password);
