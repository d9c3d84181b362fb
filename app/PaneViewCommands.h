// "View/Up Axis" and "View/Bed Grid": how the render pane stands and floors a model,
// with their config.ini keys.
#pragma once

#include <string>

#include "viewer/ModelDrawing.h"

class Fl_Menu_Bar;
class Fl_Widget;

struct PaneView {
    UpAxis up = UpAxis::Z;
    bool bedGrid = false;
};

// [View] up ("z", or "y" for models exported Y up; z without the key) and grid ("on"
// or "off"; off without the key). Any other value is reported and gives the default.
PaneView readPaneView(const std::string& iniPath);

// A [View] key that is "on" or "off": true for "on", false for "off"; without the
// key (or the file) `otherwise`; any other value is reported and gives `otherwise`.
bool readViewSwitch(const std::string& iniPath, const std::string& key, bool otherwise = false);

// Adds "View/Up Axis/Z", "View/Up Axis/Y" (one of the two chosen) and the toggle
// "View/Bed Grid", which change the render pane at once.
void addPaneViewMenu(Fl_Menu_Bar* menuBar);
// Shows the settings in the pane and in the menu's marks.
void applyPaneView(Fl_Menu_Bar* menuBar, const PaneView& view);

void upAxisMenuCallback(Fl_Widget* widget, void* axis);
void bedGridMenuCallback(Fl_Widget* widget, void* data);
