// Times the browsing panel's refills through the real callbacks on a
// catalogue of 100,000 files. Needs a display: run under scripts/xrun.sh.
#include <FL/Fl.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Multi_Browser.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ui/AppState.h"
#include "app/MainWindow.h"
#include "app/SelectDatabase.h"
#include "catalogue/DatabaseCalls.h"
#include "ui/FileList.h"
#include "ui/TagLists.h"

namespace {

constexpr int kFiles = 100000;
constexpr int kRuns = 21;

bool exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    std::fprintf(stderr, "%s: %s\n", sql, message ? message : "");
    sqlite3_free(message);
    return false;
}

// Files model_000000.stl ...; every even file carries "even", every file "all".
bool createCatalogue(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    bool ok = exec(db, "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR);") &&
              exec(db, "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR)") &&
              exec(db,
                   "CREATE TABLE FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, TagUID), "
                   "FOREIGN KEY(FileUID) REFERENCES Files(FileUID), FOREIGN KEY(TagUID) REFERENCES Tags(TagUID));") &&
              exec(db, "BEGIN") && exec(db, "INSERT INTO Tags (TagName) VALUES ('even'), ('all');");
    sqlite3_stmt* file = nullptr;
    sqlite3_stmt* link = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO Files (FileUID, FileName, FileLocation) VALUES (?, ?, ?);", -1,
                                  &file, nullptr) == SQLITE_OK;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES (?, ?);", -1, &link,
                                  nullptr) == SQLITE_OK;
    char name[64];
    char location[128];
    for (int i = 1; ok && i <= kFiles; ++i) {
        std::snprintf(name, sizeof name, "Model_%06d.%s", i, i % 3 == 0 ? "obj" : "stl");
        std::snprintf(location, sizeof location, "/library/set%03d/%s", i % 500, name);
        sqlite3_bind_int(file, 1, i);
        sqlite3_bind_text(file, 2, name, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(file, 3, location, -1, SQLITE_TRANSIENT);
        ok = sqlite3_step(file) == SQLITE_DONE;
        sqlite3_reset(file);
        for (int tag : {1, 2}) {
            if (tag == 1 && i % 2 != 0) continue;
            sqlite3_bind_int(link, 1, i);
            sqlite3_bind_int(link, 2, tag);
            ok = ok && sqlite3_step(link) == SQLITE_DONE;
            sqlite3_reset(link);
        }
    }
    sqlite3_finalize(file);
    sqlite3_finalize(link);
    ok = ok && exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
}

double medianMs(const std::function<void()>& prepare, const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void report(const char* what, std::size_t listed, double ms, double target) {
    std::printf("%-58s %7zu lines  median %8.2f ms  (target %4.0f ms) %s\n", what, listed, ms, target,
                ms <= target ? "ok" : "OVER");
}

void type(const char* text) {
    fileFilterInput->value(text);
    fileFilterInput->do_callback();
}

void doubleClickTag(const char* name) {
    for (int line = 1; line <= tagBrowser->size(); ++line)
        if (std::string(tagBrowser->text(line)) == name) tagBrowser->value(line);
    Fl::e_number = FL_RELEASE;
    Fl::e_keysym = FL_Button + FL_LEFT_MOUSE;
    Fl::e_clicks = 1;
    tagBrowser->do_callback();
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / ("dravenmoss-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "bench.db").string();
    if (!createCatalogue(path)) return 1;

    MainWindow window = buildMainWindow(WindowSize{1010, 710});
    setDatabaseChooser([&](Fl_Native_File_Chooser&, std::string& chosen) {
        chosen = path;
        return 0;
    });
    selectDatabaseCallback(nullptr, nullptr);
    std::printf("catalogue: %zu files\n", allFiles.size());

    const auto none = [] {};
    const auto noSelection = [] { selectedTags.clear(); };
    double ms = medianMs(noSelection, [] { type("model_01234"); });
    report("File Filter keystroke, narrow (\"model_01234\")", filteredFiles.size(), ms, 16);
    ms = medianMs(noSelection, [] { type("7"); });
    report("File Filter keystroke, broad (\"7\")", filteredFiles.size(), ms, 16);
    ms = medianMs(noSelection, [] { type(".STL"); });
    report("File Filter keystroke, two thirds (\".STL\")", filteredFiles.size(), ms, 16);
    ms = medianMs(noSelection, [] { type("l"); });
    report("File Filter keystroke, every name (\"l\")", filteredFiles.size(), ms, 16);
    ms = medianMs(noSelection, [] { type(""); });
    report("File Filter emptied (re-reads the catalogue)", filteredFiles.size(), ms, 100);
    ms = medianMs(noSelection, [] { doubleClickTag("even"); });
    report("Tag double-click narrowing to the even files", filteredFiles.size(), ms, 100);
    ms = medianMs(none, [] { filteredFiles = databaseCalls->getFilesByTags({"even"}); });
    report("  of which the catalogue query getFilesByTags", filteredFiles.size(), ms, 100);
    ms = medianMs(none, [] { showFiles(allFiles); });
    report("showFiles of all files", allFiles.size(), ms, 100);

    window.window->hide();
    std::filesystem::remove_all(folder);
    return 0;
}
