/*
 * Answers the session's questions with dialogs: strings go in as the dialog's arguments, and its
 * answer comes back as a value, an empty optional standing for no answer. An import is watched
 * differently: the caller gets an object whose lifetime brackets the work, with the render pane's
 * timer removed when it is built and added again when it is destroyed.
 */
#include "app/WindowPrompts.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/fl_ask.H>

#ifndef DRAVENMOSS_WITHOUT_SERVER_STORE
#include "app/ConnectServer.h"
#endif
#include "app/RunFileLoader.h"
#include "ui/AppState.h"
#include "ui/Dialogs.h"
#include "ui/ImportProgressWindow.h"
#include "viewer/FLTKObjectViewer.h"

namespace {

// The progress window over the main window, with the render pane's redraw
// timer held while the import runs: the pane has nothing new to show, and
// every round of event handling would otherwise draw it again.
class WatchedImport : public ImportProgressWindow {
public:
    WatchedImport() : ImportProgressWindow(mainWindow) {
        // FLTK matches a timeout by callback and argument, so both must be the pair the timer was
        // added with.
        if (objectViewer != nullptr) Fl::remove_timeout(FLTKObjectViewer::viewerTimerCallback, objectViewer);
    }
    ~WatchedImport() override {
        // A delay of 0.0 makes the timer due at once, so the pane resumes on the next round of
        // event handling.
        if (objectViewer != nullptr) Fl::add_timeout(0.0, FLTKObjectViewer::viewerTimerCallback, objectViewer);
    }
    // A copy's destructor would add the timer a second time.
    WatchedImport(const WatchedImport&) = delete;
    WatchedImport& operator=(const WatchedImport&) = delete;
};

}  // namespace

void WindowPrompts::alert(const std::string& text) {
    alertInWindow(text.c_str());
}

int WindowPrompts::question(const std::string& text, const std::string& button0, const std::string& button1,
                            const std::string& button2) {
    // Passed through "%s", a '%' in the text is shown and not read as a format. The result is the
    // button's number, 0 to 2; a null third label leaves that button out.
    return fl_choice("%s", button0.c_str(), button1.c_str(), button2.empty() ? nullptr : button2.c_str(), text.c_str());
}

int WindowPrompts::choose(const std::string& title, const std::string& text, const std::vector<std::string>& options) {
    return chooseInWindow(title, text, options);
}

std::optional<std::string> WindowPrompts::chooseFile(const FileRequest& request) {
    Fl_Native_File_Chooser chooser;
    chooser.title(request.title.c_str());
    // The save chooser accepts a name that does not exist yet, which a new catalogue needs.
    chooser.type(request.mayCreate ? Fl_Native_File_Chooser::BROWSE_SAVE_FILE : Fl_Native_File_Chooser::BROWSE_FILE);
    chooser.filter(request.filter.c_str());
    // 1: cancelled, -1: failed
    if (chooser.show() != 0 || chooser.filename() == nullptr) return std::nullopt;
    return std::string(chooser.filename());
}

std::optional<std::string> WindowPrompts::chooseFolder(const std::string& title) {
    return showNativeFolderChooser(title.c_str());
}

std::optional<std::string> WindowPrompts::text(const std::string& question, const std::string& offered) {
    const char* answer = fl_input("%s", offered.c_str(), question.c_str());
    // Null means cancelled; an empty answer that was confirmed comes back as an empty string.
    if (answer == nullptr) return std::nullopt;
    return std::string(answer);
}

bool WindowPrompts::password(std::string& conninfo, std::string& password) {
#ifdef DRAVENMOSS_WITHOUT_SERVER_STORE  // no server to connect to: nothing asks
    (void)conninfo;
    (void)password;
    return false;
#else
    return askForServer(conninfo, password);
#endif
}

std::unique_ptr<ImportWatcher> WindowPrompts::watchImport() {
    return std::make_unique<WatchedImport>();
}
