#include "ui/TagLists.h"

#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Window.H>

#include "ui/AppState.h"
#include "core/TextConversion.h"
#include "session/Session.h"
#include "ui/FileList.h"

void showTags(std::vector<std::u16string> tags) {
    tagBrowser->clear();
    // Tag names are shown as they are: '@' is no formatting instruction.
    tagBrowser->format_char(0);
    for (const std::u16string& tag : tags) tagBrowser->add(wideToUtf8(tag).c_str());
    tagBrowser->callback(tagBrowserCallback);
}

void tagBrowserCallback(Fl_Widget* widget, void*) {
    auto* browser = static_cast<Fl_Hold_Browser*>(widget);
    const int line = browser->value();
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
