#include "app/SelectDatabase.h"

#include <FL/Fl_Box.H>

#include "app/CommandLineModel.h"
#include "core/PathParts.h"
#include "platform/Platform.h"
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
    if (opened) showOpenedCatalogue(std::string(nameOfPath(*opened, platform::PathForm{u"", u'\\'})));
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
