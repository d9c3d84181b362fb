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

namespace {

// A [View] key that is "on" or "off"; without the file or the key, `otherwise`.
bool viewSwitch(const std::string& iniPath, const std::string& key, bool otherwise) {
    IniFile ini;
    if (!ini.load(iniPath)) return otherwise;
    const std::string fallback = otherwise ? "on" : "off";
    const std::string value = ini.get("View", key, fallback);
    if (value == "on") return true;
    if (value != "off")
        console::err("Ignoring " + key + " = \"" + value + "\" in config.ini: neither on nor off; using " + fallback);
    return value == "off" ? false : otherwise;
}

}  // namespace

bool readThumbnailsSetting(const std::string& iniPath) {
    return viewSwitch(iniPath, "thumbnails", false);
}

bool readPackagePicturesSetting(const std::string& iniPath) {
    return viewSwitch(iniPath, "package_thumbnails", true);
}
