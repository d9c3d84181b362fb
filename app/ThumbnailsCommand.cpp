/*
 * Connects the thumbnails toggle to the list's pictures and reads two INI switches through one
 * shared reader.
 */
#include "app/ThumbnailsCommand.h"

#include <FL/Fl_Menu_.H>

#include "app/PaneViewCommands.h"
#include "ui/AppState.h"
#include "ui/ListThumbnails.h"

void thumbnailsMenuCallback(Fl_Widget* widget, void*) {
    const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(widget)->mvalue();
    if (item == nullptr) return;
    // FLTK flips a toggle item before its callback runs, so value() is the new state.
    listThumbnails().enable(item->value() != 0, allFiles);
}

bool readThumbnailsSetting(const std::string& iniPath) {
    return readViewSwitch(iniPath, "thumbnails");
}

bool readPackagePicturesSetting(const std::string& iniPath) {
    return readViewSwitch(iniPath, "package_thumbnails", true);
}
