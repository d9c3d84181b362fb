#pragma once

class Fl_Widget;

// Clicks on the "Files" list.
void fileBrowserCallback(Fl_Widget* widget, void* data);
