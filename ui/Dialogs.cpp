#include "ui/Dialogs.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>

void alertInWindow(const char* message) {
    fl_alert("%s", message);
}

void enableToolkitThreads() {
    static const bool enabled = (Fl::lock(), true);
    (void)enabled;
}

void closeDialogCallback(Fl_Widget*, void* window) {
    auto* dialog = static_cast<Fl_Window*>(window);
    dialog->hide();
    // Nothing refers to a closed dialog again; FLTK deletes it once the
    // running callback has returned.
    Fl::delete_widget(dialog);
}
