// The "Tags" and "Selected Tags" lists and the "Tag Filter:" input.
#pragma once

#include <string>
#include <vector>

class Fl_Widget;

// Lists the tag names in "Tags" and attaches tagBrowserCallback.
void showTags(std::vector<std::u16string> tags);

// Double-click in "Tags": adds the tag to the selection.
void tagBrowserCallback(Fl_Widget* widget, void* data);

// "Tag Filter:" input.
void tagFilterCallback(Fl_Widget* widget, void* data);
