#include "app/ThumbnailsCommand.h"

#include <FL/Fl_Menu_.H>

#include "app/IniFile.h"
#include "core/Console.h"
#include "ui/AppState.h"
#include "ui/ListThumbnails.h"

void thumbnailsMenuCallback(Fl_Widget* widget, void*) {
    const Fl_Menu_Item* item = static_cast<Fl_Menu_*>(widget)->mvalue();
    if (item == nullptr) return;
    listThumbnails().enable(item->value() != 0, allFiles);
}

bool readThumbnailsSetting(const std::string& iniPath) {
    IniFile ini;
    if (!ini.load(iniPath)) return false;
    const std::string value = ini.get("View", "thumbnails", "off");
    if (value == "on") return true;
    if (value != "off")
        console::err("Ignoring thumbnails = \"" + value + "\" in config.ini: neither on nor off; using off");
    return false;
}
