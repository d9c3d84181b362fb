// "File/Recent Catalogues", "[Library] reopen = last" at start, and "File/Quit".
#pragma once

#include <string>

#include "app/RecentCatalogues.h"

class Fl_Menu_Bar;
class Fl_Widget;

// The list the menu shows, read from recent.txt in the working folder on first use.
RecentCatalogues& recentCatalogues();

// The menu bar whose "File/Recent Catalogues" lists the catalogues (built now,
// and again at each change); null forgets it.
void attachRecentMenu(Fl_Menu_Bar* menuBar);

// Puts the catalogue just opened first in the list and the menu; a list that
// cannot be saved is said on the console.
void rememberCatalogue(const RecentCatalogue& catalogue);

// Opens the listed catalogue as "Select Database" or "Connect to Catalogue
// Server…" would (a server asks for its password when libpq's password file
// has none). At start a file that is not there is one line on the console and
// no alert; from the menu it is an alert too.
bool openRecentCatalogue(const RecentCatalogue& catalogue, bool atStart);

// Whether config.ini says [Library] reopen = last: the newest catalogue is
// opened at start. Without the key, or with "none", none is; another value is
// said on the console.
bool readReopenLast(const std::string& iniPath);
// Opens the newest listed catalogue, when there is one.
void reopenLastCatalogue();

// Menu "File/Quit": ends the program as closing the main window does.
void quitCallback(Fl_Widget* widget, void* data);
