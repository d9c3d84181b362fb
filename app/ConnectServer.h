// "File/Connect to Catalogue Server…": opens a catalogue on a PostgreSQL server.
#pragma once

#include <functional>
#include <string>

class Fl_Widget;

// Menu "File/Connect to Catalogue Server…": asks for a connection, opens the
// server's catalogue (its tables made on first use when the role may) in
// place of the one in use, and fills both lists. A refusal is shown in the
// window and changes nothing.
void connectServerCallback(Fl_Widget* widget, void* data);

// Asks for the connection text and a password (empty: none typed); false
// when the user cancelled.
using ServerDialog = std::function<bool(std::string& conninfo, std::string& password)>;
// Shows a failure of the server in the window (fl_alert).
using ServerAlert = std::function<void(const char* message)>;

// Replace the dialogs (tests supply answers); an empty function restores the real one.
void setServerDialog(ServerDialog dialog);
void setServerAlert(ServerAlert alert);

// Connects to the catalogue of a remembered connection text (which holds no
// password) as "Connect to Catalogue Server…" does: without a password first,
// then, when the server wants one that libpq's password file does not give,
// through the connection dialog with the text filled in.
bool connectRecentServer(const std::string& conninfo);

// The real dialog: a connection field (a libpq URI or key=value text) and a
// password field whose text is shown as dots and kept nowhere.
bool askForServer(std::string& conninfo, std::string& password);
