#include "app/SelectDatabase.h"

#include <FL/Fl_Box.H>

#include "app/CommandLineModel.h"
#include "app/RecentMenu.h"
#include "core/Console.h"
#include "core/PathParts.h"
#include "platform/Platform.h"
#include "session/Prompts.h"
#include "session/Session.h"
#include "ui/AppState.h"
#include "ui/FileList.h"
#include "ui/ListFingerprints.h"
#include "ui/ListThumbnails.h"
#include "ui/TagEditCommands.h"
#include "ui/TagLists.h"

void selectDatabaseCallback(Fl_Widget*, void*) {
    const std::optional<std::string> opened = session().chooseCatalogueFile();
    // The name box cuts at '\' and after a drive on every system, as it always has.
    if (!opened) return;
    showOpenedCatalogue(std::string(nameOfPath(*opened, platform::PathForm{u"", u'\\'})));
    rememberCatalogue({RecentCatalogue::Kind::File, *opened});
}

bool openCatalogueFileAt(const std::string& path, bool quiet) {
    if (!platform::pathExists(path)) {
        const std::string line = "Catalogue not found: " + path;
        console::err(line);
        if (!quiet) prompts().alert(line);
        return false;
    }
    console::out("Selected Database: " + path);
    // A file of no bytes is an empty database: it becomes a new catalogue.
    const bool empty = platform::fileSize(path) == std::optional<std::uint64_t>(0);
    if (!session().openCatalogueFile(path, empty)) return false;
    session().databasePath = path;
    showOpenedCatalogue(std::string(nameOfPath(path, platform::PathForm{u"", u'\\'})));
    rememberCatalogue({RecentCatalogue::Kind::File, path});
    return true;
}

void showOpenedCatalogue(const std::string& name) {
    session().readOpenedCatalogue(name);
    showTags(allTags);
    showUndoMenu();
    // FLTK reads '@' in a label as the start of a symbol; "@@" shows one.
    std::string label;
    for (const char c : databaseName) label += c == '@' ? std::string("@@") : std::string(1, c);
    databaseNameBox->copy_label(label.c_str());
    databaseNameBox->redraw();
    refreshFileBrowser();
    chooseCommandLineModel();
    listThumbnails().start(allFiles);
    startFingerprints();
}
