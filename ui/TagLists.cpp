#include "ui/TagLists.h"

#include <FL/Fl_Hold_Browser.H>

#include "app/AppState.h"
#include "app/TextConversion.h"

void showTags(std::vector<std::u16string> tags) {
    tagBrowser->clear();
    for (const std::u16string& tag : tags) tagBrowser->add(wideToUtf8(tag).c_str());
    tagBrowser->callback(tagBrowserCallback);
}

// Placeholders until the browsing panel lands.
void tagBrowserCallback(Fl_Widget*, void*) {}
void tagFilterCallback(Fl_Widget*, void*) {}
