/*
 * Runs an import from the menu: it asks for a folder through the prompts, lets the session import
 * it, and then shows again the lists that the session's refresh flags. All of it happens inside
 * the menu callback, so the reported time covers import and display together. The folder chooser
 * stands apart because the window's prompts call it, which is how the callback's own question
 * reaches it.
 */
#include "app/RunFileLoader.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Native_File_Chooser.H>

#include <chrono>
#include <cstdint>

#include "catalogue/DatabaseCalls.h"
#include "scan/RunSTLGrab.h"
#include "session/Prompts.h"
#include "session/Session.h"
#include "ui/AppState.h"
#include "ui/FileList.h"
#include "ui/ImportProgressWindow.h"
#include "ui/ListFingerprints.h"
#include "ui/ListThumbnails.h"
#include "ui/TagLists.h"
#include "core/Console.h"

std::optional<std::string> showNativeFolderChooser(const char* title) {
    Fl_Native_File_Chooser chooser;
    chooser.type(Fl_Native_File_Chooser::BROWSE_DIRECTORY);
    chooser.title(title);
    if (chooser.show() != 0) return std::nullopt;  // 1: cancelled, -1: failed
    const char* folder = chooser.filename();
    return std::string(folder != nullptr ? folder : "");
}

void runFileLoaderCallback(Fl_Widget*, void*) {
    if (!databaseSelected) {
        prompts().alert("Please select or create a database before choosing a directory.");
        return;
    }
    const std::optional<std::string> folder = prompts().chooseFolder("Select Top Level Directory");
    if (!folder) {
        console::out("Directory selection cancelled.");
        return;
    }
    // Started after the folder is chosen, so the time spent in the chooser is not counted.
    const auto start = std::chrono::steady_clock::now();
    // Three outcomes: kImportCancelled returns at once, zero ends with the console report, and any
    // other value adds the alert after the lists were refreshed.
    const int stored = session().importFolder(*folder);
    if (stored == kImportCancelled) return;  // nothing changed: the lists stay as they are

    const Session::Refreshed refreshed = session().refreshLists();
    if (refreshed.files) {
        refillShownFiles();
        listThumbnails().start(allFiles);
        startFingerprints();
    }
    if (refreshed.tags) showTags(allTags);

    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The integer division drops the fraction: 1,999,999 ns is reported as 1 ms.
    const std::int64_t milliseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() / 1000000;
    console::out("It took this long to run the full file grab and display (in milliseconds): " +
                 std::to_string(milliseconds));
    console::out("Files processed: " + std::to_string(filesProcessed.load()));
    // The console is not where a user looks: a lost import is said in the window.
    if (stored != 0) prompts().alert(databaseCalls->lastWriteFailure());
}
