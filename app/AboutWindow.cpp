#include "app/AboutWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include "ui/Dialogs.h"

const char* const programVersion = DRAVENMOSS_VERSION;

const char* const aboutText =
    "This is a 3D file organizer and viewer.\n"
    "\n"
    "Written By the Dravenmoss developers\n"
    "Thanks to:\n"
    "- FLTK (https://www.fltk.org)\n"
    "- SQLite\n"
    "- Assimp (See licenses.txt)\n"
    "\n"
    "Version " DRAVENMOSS_VERSION;

void aboutCallback(Fl_Widget*, void*) {
    // Built anew at each use and released when closed.
    auto* window = new Fl_Window(400, 200, "About");
    window->callback(closeDialogCallback, window);
    auto* text = new Fl_Box(10, 10, 380, 180, aboutText);
    text->box(FL_NO_BOX);
    text->labelsize(14);
    text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
    auto* close = new Fl_Button(150, 160, 100, 30, "Close");
    close->callback(closeDialogCallback, window);
    window->end();
    window->set_modal();
    window->show();
}
