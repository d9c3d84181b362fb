#include "app/SelectDatabase.h"

#include <FL/Fl_Box.H>

#include <cctype>

#include "app/CommandLineModel.h"
#include "session/Session.h"
#include "ui/AppState.h"
#include "ui/FileList.h"
#include "ui/ListThumbnails.h"
#include "ui/TagLists.h"

std::string lastPathComponent(const std::string& path) {
    const std::size_t cut = path.find_last_of("\\/");
    if (cut != std::string::npos) return path.substr(cut + 1);
    // A drive-relative name such as "C:models.db"; elsewhere ':' is an ordinary letter.
    const bool drivePrefix = path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
    return drivePrefix ? path.substr(2) : path;
}

void selectDatabaseCallback(Fl_Widget*, void*) {
    const std::optional<std::string> opened = session().chooseCatalogueFile();
    if (opened) showOpenedCatalogue(lastPathComponent(*opened));
}

void showOpenedCatalogue(const std::string& name) {
    session().readOpenedCatalogue(name);
    showTags(allTags);
    // FLTK reads '@' in a label as the start of a symbol; "@@" shows one.
    std::string label;
    for (const char c : databaseName) label += c == '@' ? std::string("@@") : std::string(1, c);
    databaseNameBox->copy_label(label.c_str());
    databaseNameBox->redraw();
    refreshFileBrowser();
    chooseCommandLineModel();
    listThumbnails().start(allFiles);
}
