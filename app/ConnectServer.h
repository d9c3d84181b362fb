// "File/Connect to Catalogue Server…": opens a catalogue on a PostgreSQL server.
#pragma once

#include <string>

class Fl_Widget;

// Menu "File/Connect to Catalogue Server…": asks for a connection, opens the
// server's catalogue (its tables made on first use when the role may) in
// place of the one in use, and fills both lists. A refusal is shown in the
// window and changes nothing.
void connectServerCallback(Fl_Widget* widget, void* data);

// Connects to the catalogue of a remembered connection text (which holds no
// password) as "Connect to Catalogue Server…" does: without a password first,
// then, when the server wants one that libpq's password file does not give,
// through prompts().password with the text filled in.
bool connectRecentServer(const std::string& conninfo);

// The window's password prompt: a connection field (a libpq URI or key=value text),
// offering conninfo or, when it is empty, the text typed last without its
// password, and a password field whose text is shown as dots and kept nowhere.
bool askForServer(std::string& conninfo, std::string& password);
