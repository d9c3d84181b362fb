/*
 * Shows a modal window whose text is the fixed aboutText, with the folder of licenses.txt worked
 * into it when that file is found in one of two places relative to the executable.
 */
#include "app/AboutWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>

#include "platform/Platform.h"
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

std::string licensesLocation() {
    const std::string folder = platform::executableFolder();
    if (platform::statusOf(folder + "/licenses.txt").kind == platform::EntryKind::RegularFile) return folder;
    const std::size_t up = platform::lastPathSeparator(folder);
    // For an executable in /opt/x/bin this gives /opt/x/share/dravenmoss; a folder without a
    // separator falls back to ./share/dravenmoss.
    const std::string installed =
        (up == std::string::npos ? std::string(".") : folder.substr(0, up)) + "/share/dravenmoss";
    if (platform::statusOf(installed + "/licenses.txt").kind == platform::EntryKind::RegularFile) return installed;
    return "";
}

std::string aboutTextWithLicences() {
    std::string text = aboutText;
    const std::string folder = licensesLocation();
    const std::string see = "See licenses.txt";
    const std::size_t at = text.find(see);
    // The insertion lands before the closing parenthesis, giving "(See licenses.txt in" and then
    // the folder and ")" on the next line; with no folder known the text stays as it is.
    if (!folder.empty() && at != std::string::npos) text.insert(at + see.size(), " in\n   " + folder);
    return text;
}

void aboutCallback(Fl_Widget*, void*) {
    // Built anew at each use and released when closed; one line taller than the
    // nine for the folder of licenses.txt.
    auto* window = new Fl_Window(400, 220, "About");
    window->callback(closeDialogCallback, window);
    auto* text = new Fl_Box(10, 10, 380, 170);
    // copy_label duplicates the string, which is needed because the temporary is gone after this
    // statement.
    text->copy_label(aboutTextWithLicences().c_str());
    text->box(FL_NO_BOX);
    text->labelsize(14);
    text->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_CLIP);
    auto* close = new Fl_Button(150, 180, 100, 30, "Close");
    close->callback(closeDialogCallback, window);
    window->end();
    window->set_modal();
    window->show();
}
