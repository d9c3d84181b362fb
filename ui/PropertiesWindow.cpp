#include "ui/PropertiesWindow.h"

#include <FL/Fl_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Window.H>

#include <string>
#include <vector>

#include "ui/Dialogs.h"
#include "ui/AppState.h"
#include "catalogue/DatabaseCalls.h"
#include "platform/Platform.h"

namespace {

std::string sizeText(const std::string& location) {
    const auto bytes = platform::fileSize(location);
    return bytes ? std::to_string(*bytes) + " bytes" : "unknown (file not readable)";
}

std::string joinTags(const std::vector<std::string>& tags) {
    std::string text;
    for (const std::string& tag : tags) text += (text.empty() ? "" : ", ") + tag;
    return text;
}

void addField(int y, const char* label, const std::string& value) {
    auto* field = new Fl_Output(90, y, 320, 25, label);
    field->value(value.c_str());
}

}  // namespace

void showPropertiesWindow(const FileEntry& entry) {
    auto* window = new Fl_Window(420, 180, "Properties");
    window->callback(closeDialogCallback, window);
    addField(10, "Name:", entry.fileName);
    addField(40, "Location:", entry.fileLocation);
    addField(70, "Size:", sizeText(entry.fileLocation));
    addField(100, "Tags:", joinTags(databaseCalls->getTagsForFile(entry.fileLocation)));
    auto* close = new Fl_Button(160, 145, 100, 25, "Close");
    close->callback(closeDialogCallback, window);
    window->end();
    window->set_modal();
    window->show();
}
