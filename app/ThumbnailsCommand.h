// "View/Thumbnails": pictures of the models before their names in "Files".
#pragma once

#include <string>

class Fl_Widget;

// Menu "View/Thumbnails", a toggle: turns the list's pictures and their
// making on or off for the rest of the run.
void thumbnailsMenuCallback(Fl_Widget* widget, void* data);

// [View] thumbnails of the INI file: true for "on", false for "off" or without
// the key (or the file); any other value is reported and gives false.
bool readThumbnailsSetting(const std::string& iniPath);

// [View] package_thumbnails: false for "off"; true for "on", without the key or
// the file, and (with a console line) for any other value: a 3MF's own picture
// is its thumbnail unless turned off.
bool readPackagePicturesSetting(const std::string& iniPath);
