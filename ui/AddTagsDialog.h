// The "Add New Tag" dialog: links typed tags to the files chosen in "Files".
#pragma once

class Fl_Widget;

// Builds and shows the modal dialog; returns at once.
void showAddTagsDialog();

// "Save": tags every recorded file with the input's text and shows the outcome,
// with the reason below a failure. An empty text or no recorded file fails
// without asking the catalogue. The user data is the dialog's tag input.
void saveTagsCallback(Fl_Widget* widget, void* tagInput);

// The dialog window's own callback (title-bar close): hides and releases it.
void hideWindowCallback(Fl_Widget* window, void* data);
