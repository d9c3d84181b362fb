// The "Tags" and "Selected Tags" lists and the "Tag Filter:" input.
#pragma once

#include <string>
#include <vector>

class Fl_Widget;
class Fl_Window;

// Lists the tag names in "Tags" and attaches tagBrowserCallback.
void showTags(std::vector<std::u16string> tags);

// Double-click in "Tags": adds the tag to the selection and narrows "Files".
void tagBrowserCallback(Fl_Widget* widget, void* data);

// Styles "Selected Tags", lists selectedTags in it, attaches
// selectedTagsCallback and redraws the window.
void refreshSelectedTagsBrowser(Fl_Window* window);

// Double-click in "Selected Tags": removes the tag; "Files" follows.
void selectedTagsCallback(Fl_Widget* widget, void* data);

// Lists the files that carry any selected tag; shownFiles() -> filteredFiles.
void filterFilesByTags();

// "Tag Filter:" input: narrows "Tags" to the names containing the text.
void tagFilterCallback(Fl_Widget* widget, void* data);
