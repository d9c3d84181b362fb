/*
 * Reads the render pane's up axis and bed grid from config.ini and lets the View menu change them.
 * The fields of the global objectViewer hold the current state and the menu marks mirror it.
 * objectViewer must exist before addPaneViewMenu, and the items must exist before applyPaneView
 * can mark them.
 */
#include "app/PaneViewCommands.h"

#include <FL/Fl_Menu_Bar.H>

#include "app/IniFile.h"
#include "core/Console.h"
#include "ui/AppState.h"
#include "viewer/FLTKObjectViewer.h"

namespace {

// Menu items carry their axis as user data.
UpAxis zAxis = UpAxis::Z;
// The menu stores the addresses of these two, so they need static storage; they are not const
// because FLTK's user data is a plain void*.
UpAxis yAxis = UpAxis::Y;

void setMark(Fl_Menu_Bar* menuBar, const char* path, bool on) {
    Fl_Menu_Item* item = const_cast<Fl_Menu_Item*>(menuBar->find_item(path));
    if (item == nullptr) return;
    if (on) {
        // set() does not clear the other item of a radio pair, so applyPaneView marks both axis
        // items itself.
        item->set();
    } else {
        item->clear();
    }
}

}  // namespace

bool readViewSwitch(const std::string& iniPath, const std::string& key, bool otherwise) {
    IniFile ini;
    if (!ini.load(iniPath)) return otherwise;
    const std::string fallback = otherwise ? "on" : "off";
    // An absent key reads as the word for otherwise, so it passes without a report. The match is
    // exact: "On" is reported.
    const std::string value = ini.get("View", key, fallback);
    if (value == "on") return true;
    if (value != "off")
        console::err("Ignoring " + key + " = \"" + value + "\" in config.ini: neither on nor off; using " + fallback);
    return value == "off" ? false : otherwise;
}

PaneView readPaneView(const std::string& iniPath) {
    PaneView view;
    view.bedGrid = readViewSwitch(iniPath, "grid");
    IniFile ini;
    if (!ini.load(iniPath)) return view;
    const std::string up = ini.get("View", "up", "z");
    if (up == "y") {
        view.up = UpAxis::Y;
    } else if (up != "z") {
        console::err("Ignoring up = \"" + up + "\" in config.ini: neither z nor y; using z");
    }
    return view;
}

void addPaneViewMenu(Fl_Menu_Bar* menuBar) {
    const bool yUp = objectViewer->upAxis == UpAxis::Y;
    menuBar->add("View/Up Axis/Z", 0, upAxisMenuCallback, &zAxis, FL_MENU_RADIO | (yUp ? 0 : FL_MENU_VALUE));
    menuBar->add("View/Up Axis/Y", 0, upAxisMenuCallback, &yAxis, FL_MENU_RADIO | (yUp ? FL_MENU_VALUE : 0));
    menuBar->add("View/Bed Grid", 0, bedGridMenuCallback, nullptr,
                 FL_MENU_TOGGLE | (objectViewer->showBedGrid ? FL_MENU_VALUE : 0));
}

// Does not redraw, unlike the callbacks; a caller with the window already on screen would have to.
void applyPaneView(Fl_Menu_Bar* menuBar, const PaneView& view) {
    objectViewer->upAxis = view.up;
    objectViewer->showBedGrid = view.bedGrid;
    setMark(menuBar, "View/Up Axis/Z", view.up == UpAxis::Z);
    setMark(menuBar, "View/Up Axis/Y", view.up == UpAxis::Y);
    setMark(menuBar, "View/Bed Grid", view.bedGrid);
}

void upAxisMenuCallback(Fl_Widget*, void* axis) {
    if (axis == nullptr || objectViewer == nullptr) return;
    objectViewer->upAxis = *static_cast<UpAxis*>(axis);
    objectViewer->redraw();
}

void bedGridMenuCallback(Fl_Widget* widget, void*) {
    const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(widget)->mvalue();
    if (item == nullptr || objectViewer == nullptr) return;
    // FLTK flips a toggle item before it runs the callback, so value() is already the new state.
    objectViewer->showBedGrid = item->value() != 0;
    objectViewer->redraw();
}
