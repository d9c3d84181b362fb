#include "app/SelectDatabase.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>

#include <memory>

#include "app/CommandLineModel.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "core/PathParts.h"
#include "platform/Platform.h"
#include "ui/FileList.h"
#include "ui/ListFingerprints.h"
#include "ui/ListThumbnails.h"
#include "ui/TagLists.h"
#include "core/Console.h"

namespace {

int showChooser(Fl_Native_File_Chooser& chooser, std::string& chosenPath) {
    const int result = chooser.show();
    if (result == 0 && chooser.filename() != nullptr) chosenPath = chooser.filename();
    return result;
}

int askWithFlChoice(const char* message, const char* button0, const char* button1) {
    return fl_choice("%s", button0, button1, nullptr, message);
}

DatabaseAlert& databaseAlert() {
    static DatabaseAlert alert = alertInWindow;
    return alert;
}

DatabaseChooser& databaseChooser() {
    static DatabaseChooser chooser = showChooser;
    return chooser;
}

DatabaseQuestion& databaseQuestion() {
    static DatabaseQuestion question = askWithFlChoice;
    return question;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Opens the file (made a new catalogue when create) as the catalogue in
// use; false, with the reason shown, when it cannot be. A catalogue of
// another store in use (a server's) is replaced by the file's store only
// once the file is open.
bool openCatalogueFile(const std::string& path, bool create) {
    if (dynamic_cast<SqliteStore*>(&databaseCalls->store()) == nullptr) {
        auto file = std::make_unique<SqliteStore>();
        if ((create ? file->openOrCreate(path) : file->openExisting(path)) != 0) {
            databaseAlert()(file->lastOpenFailure().c_str());
            return false;
        }
        databaseCalls->useStore(std::move(file));
        return true;
    }
    const int opened = create ? databaseCalls->openDatabase(path.c_str()) : databaseCalls->openConnection(path.c_str());
    if (opened != 0) databaseAlert()(databaseCalls->lastOpenFailure().c_str());
    return opened == 0;
}

}  // namespace

void setDatabaseChooser(DatabaseChooser chooser) {
    databaseChooser() = chooser ? std::move(chooser) : DatabaseChooser(showChooser);
}

void setDatabaseQuestion(DatabaseQuestion question) {
    databaseQuestion() = question ? std::move(question) : DatabaseQuestion(askWithFlChoice);
}

void setDatabaseAlert(DatabaseAlert alert) {
    databaseAlert() = alert ? std::move(alert) : DatabaseAlert(alertInWindow);
}

void selectDatabaseCallback(Fl_Widget*, void*) {
    Fl_Native_File_Chooser chooser;
    chooser.title("Open or Create Database");
    chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
    chooser.filter("SQLite Database\t*.db");
    std::string chosenPath;
    if (databaseChooser()(chooser, chosenPath) != 0) return;

    // The catalogue in use is replaced only once the chosen one is open; a
    // failure leaves it, and everything shown of it, as it was.
    if (platform::pathExists(chosenPath)) {
        console::out("Selected Database: " + chosenPath);
        // A file of no bytes is an empty database: it becomes a new catalogue.
        const bool empty = platform::fileSize(chosenPath) == std::optional<std::uint64_t>(0);
        if (!openCatalogueFile(chosenPath, empty)) return;
    } else {
        if (databaseQuestion()("File does not exist. Create new database?", "Cancel", "Create") != 1) return;
        if (!endsWith(chosenPath, ".db")) chosenPath += ".db";
        if (!openCatalogueFile(chosenPath, true)) return;
    }
    databasePath = chosenPath;
    // The name box cuts at '\' and after a drive on every system, as it always has.
    showOpenedCatalogue(std::string(nameOfPath(databasePath, platform::PathForm{u"", u'\\'})));
}

void showOpenedCatalogue(const std::string& name) {
    databaseName = name;
    databaseSelected = true;
    showTags(databaseCalls->getAllTags());
    // FLTK reads '@' in a label as the start of a symbol; "@@" shows one.
    std::string label;
    for (const char c : databaseName) label += c == '@' ? std::string("@@") : std::string(1, c);
    databaseNameBox->copy_label(label.c_str());
    databaseNameBox->redraw();
    allFiles = databaseCalls->getAllFiles();
    showFiles(allFiles);
    chooseCommandLineModel();
    listThumbnails().start(allFiles);
    startFingerprints();
}
