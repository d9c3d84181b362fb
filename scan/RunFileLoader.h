#pragma once

class Fl_Widget;

// Menu "File/Run File Loader": imports a chosen folder tree.
void runFileLoaderCallback(Fl_Widget* widget, void* data);
