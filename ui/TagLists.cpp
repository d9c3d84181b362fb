#include "ui/TagLists.h"

#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include "ui/AppState.h"
#include "core/TextConversion.h"
#include "session/Session.h"
#include "ui/FileList.h"
#include "ui/TagEditCommands.h"

namespace {

// A right click on a tag opens its menu (Rename, Delete) instead of counting as a click.
bool rightClickedTag(int line, Fl_Hold_Browser* browser) {
    // A double-click with any button still selects.
    if (line == 0 || Fl::event() != FL_RELEASE || Fl::event_button() != FL_RIGHT_MOUSE || Fl::event_clicks() != 0)
        return false;
    showTagMenu(browser->text(line));
    return true;
}

}  // namespace

void showTags(std::vector<std::u16string> tags) {
    if (session().list.sortTags) orderTags(tags);
    tagBrowser->clear();
    // Tag names are shown as they are: '@' is no formatting instruction.
    tagBrowser->format_char(0);
    for (const std::u16string& tag : tags) tagBrowser->add(wideToUtf8(tag).c_str());
    tagBrowser->callback(tagBrowserCallback);
}

void tagBrowserCallback(Fl_Widget* widget, void*) {
    auto* browser = static_cast<Fl_Hold_Browser*>(widget);
    const int line = browser->value();
    if (rightClickedTag(line, browser)) return;
    if (line != 0 && Fl::event_clicks() != 0) {
        session().selectTag(browser->text(line));
        refreshSelectedTagsBrowser(browser->window());
        filterFilesByTags();
    }
    browser->redraw();
}

void refreshSelectedTagsBrowser(Fl_Window* window) {
    selectedTagsBrowser->box(FL_UP_BOX);
    selectedTagsBrowser->color(FL_WHITE);
    selectedTagsBrowser->selection_color(FL_RED);
    selectedTagsBrowser->format_char(0);
    selectedTagsBrowser->clear();
    for (const std::string& tag : selectedTags) selectedTagsBrowser->add(tag.c_str());
    selectedTagsBrowser->callback(selectedTagsCallback);
    if (window != nullptr) window->redraw();
}

void selectedTagsCallback(Fl_Widget* widget, void*) {
    auto* browser = static_cast<Fl_Hold_Browser*>(widget);
    const int line = browser->value();
    if (rightClickedTag(line, browser)) return;
    if (line == 0 || Fl::event_clicks() == 0) return;
    session().unselectTag(browser->text(line));
    refreshSelectedTagsBrowser(browser->window());
    if (selectedTags.empty())
        refreshFileBrowser();
    else
        filterFilesByTags();
}

void filterFilesByTags() {
    // A catalogue that did not answer leaves "Files" as it was.
    if (!session().filterByTags()) return;
    fillFileBrowser(filteredFiles);
}

void tagFilterCallback(Fl_Widget*, void*) {
    const std::optional<std::vector<std::u16string>> tags = session().tagsMatching(tagFilterInput->value());
    if (!tags) return;  // the list stays as it was
    tagBrowser->clear();
    for (const std::u16string& tag : *tags) tagBrowser->add(wideToUtf8(tag).c_str());
    tagBrowser->redraw();
}
