#include "app/RunFileLoader.h"

#include <FL/Fl.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>

#include <chrono>
#include <cstdint>

#include "ui/AppState.h"
#include "core/TextConversion.h"
#include "catalogue/DatabaseCalls.h"
#include "scan/RunSTLGrab.h"
#include "ui/FileList.h"
#include "ui/ImportProgressWindow.h"
#include "ui/ListFingerprints.h"
#include "ui/ListThumbnails.h"
#include "ui/TagLists.h"
#include "core/Console.h"
#include "viewer/FLTKObjectViewer.h"

namespace {
RunSTLGrab stlGrab;

// The progress window over the main window, with the render pane's redraw
// timer held while the import runs: the pane has nothing new to show, and
// every round of event handling would otherwise draw it again.
class WatchedImport : public ImportProgressWindow {
public:
    WatchedImport() : ImportProgressWindow(mainWindow) {
        if (objectViewer != nullptr) Fl::remove_timeout(FLTKObjectViewer::viewerTimerCallback, objectViewer);
    }
    ~WatchedImport() override {
        if (objectViewer != nullptr) Fl::add_timeout(0.0, FLTKObjectViewer::viewerTimerCallback, objectViewer);
    }
    WatchedImport(const WatchedImport&) = delete;
    WatchedImport& operator=(const WatchedImport&) = delete;
};

}  // namespace

std::optional<std::string> showNativeFolderChooser() {
    Fl_Native_File_Chooser chooser;
    chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    chooser.title("Select Top Level Directory");
    if (chooser.show() != 0) return std::nullopt;  // 1: cancelled, -1: failed
    const char* folder = chooser.filename();
    return std::string(folder != nullptr ? folder : "");
}

std::function<std::optional<std::string>()> chooseTopFolder = showNativeFolderChooser;
std::function<void(const char*)> showAlert = [](const char* text) { fl_alert("%s", text); };
std::function<std::unique_ptr<ImportWatcher>()> makeImportWatcher = []() -> std::unique_ptr<ImportWatcher> {
    return std::make_unique<WatchedImport>();
};

void runFileLoaderCallback(Fl_Widget*, void*) {
    if (!databaseSelected) {
        showAlert("Please select or create a database before choosing a directory.");
        return;
    }
    const std::optional<std::string> folder = chooseTopFolder();
    if (!folder) {
        console::out("Directory selection cancelled.");
        return;
    }
    filesProcessed = 0;
    const auto start = std::chrono::steady_clock::now();
    int stored = 0;
    {
        const std::unique_ptr<ImportWatcher> watcher = makeImportWatcher ? makeImportWatcher() : nullptr;
        stored = stlGrab.run(cstrToWide(folder->c_str()), *databaseCalls, filesProcessed, watcher.get());
    }
    if (stored == kImportCancelled) return;  // nothing changed: the lists stay as they are

    // Read into the lists' own strings; a catalogue that does not answer now
    // (a server out of reach, which the window is told of) leaves them as
    // they were.
    databaseCalls->readAllFiles(allFiles);
    if (!databaseCalls->lastReadFailed()) {
        displayedFiles = &allFiles;
        refreshFileBrowser();
        listThumbnails().start(allFiles);
        startFingerprints();
    }
    std::vector<std::u16string> tags = databaseCalls->getAllTags();
    if (!databaseCalls->lastReadFailed()) {
        allTags = std::move(tags);
        showTags(allTags);
    }

    const auto elapsed = std::chrono::steady_clock::now() - start;
    const std::int64_t milliseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
    console::out("It took this long to run the full file grab and display (in milliseconds): " +
                 std::to_string(milliseconds));
    console::out("Files processed: " + std::to_string(filesProcessed.load()));
    // The console is not where a user looks: a lost import is said in the window.
    if (stored != 0) showAlert(databaseCalls->lastWriteFailure().c_str());
}
