// Shared fixture for tests that drive the main window's real widgets and
// callbacks. The window is built once per test binary; every test starts
// from empty lists, no connection and the real dialogs replaced by seams.
#pragma once

// GoogleTest before FLTK: X11 headers define macros that clash with its names.
#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Native_File_Chooser.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#ifdef _WIN32
// FLTK defines it on Windows too but declares it for X11 only.
void fl_open_display();
#endif
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "ui/AppState.h"
#include "ui/FileListBrowser.h"
#include "app/MainWindow.h"
#include "app/RecentMenu.h"
#include "app/SelectDatabase.h"
#include "catalogue/DatabaseCalls.h"
#include "ui/FileClicks.h"
#include "ui/ListThumbnails.h"
#include "ui/PropertiesWindow.h"
#include "PromptsSupport.h"

namespace guitest {

// A catalogue made with plain SQL: files (name, location), tags, links by
// 1-based file and tag number.
struct CatalogueContent {
    std::vector<FileEntry> files;
    std::vector<std::string> tags;
    std::vector<std::pair<int, int>> links;  // (file number, tag number)
};

inline void execOrFail(sqlite3* db, const std::string& sql) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (message ? message : "");
}

// Runs one statement with text parameters on a fresh connection to path.
inline void runSql(const std::string& path, const std::string& sql, const std::vector<std::string>& texts = {}) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    for (std::size_t i = 0; i < texts.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), texts[i].c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE) << sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

inline void createCatalogue(const std::string& path, const CatalogueContent& content) {
    runSql(path, "CREATE TABLE Files (FileUID INTEGER PRIMARY KEY, FileName VARCHAR, FileLocation VARCHAR);");
    runSql(path, "CREATE TABLE Tags (TagUID INTEGER PRIMARY KEY, TagName VARCHAR)");
    runSql(path,
           "CREATE TABLE FileTagIntersection (FileUID INTEGER, TagUID INTEGER, PRIMARY KEY(FileUID, TagUID), "
           "FOREIGN KEY(FileUID) REFERENCES Files(FileUID), FOREIGN KEY(TagUID) REFERENCES Tags(TagUID));");
    for (const FileEntry& file : content.files)
        runSql(path, "INSERT INTO Files (FileName, FileLocation) VALUES (?, ?);", {file.fileName, file.fileLocation});
    for (const std::string& tag : content.tags) runSql(path, "INSERT INTO Tags (TagName) VALUES (?);", {tag});
    for (const auto& [file, tag] : content.links)
        runSql(path, "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES (?, ?);",
               {std::to_string(file), std::to_string(tag)});
}

// The names of one file's tags, read with plain SQL, sorted.
inline std::vector<std::string> tagsInCatalogue(const std::string& path, const std::string& location) {
    std::vector<std::string> tags;
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT t.TagName FROM Tags t JOIN FileTagIntersection i ON i.TagUID = t.TagUID "
                       "JOIN Files f ON f.FileUID = i.FileUID WHERE f.FileLocation = ? ORDER BY t.TagName;",
                       -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, location.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW)
        tags.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return tags;
}

inline int rowCount(const std::string& path, const std::string& table) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &statement, nullptr);
    const int count = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

template <typename Browser>
std::vector<std::string> lines(Browser& browser) {
    std::vector<std::string> result;
    for (int i = 1; i <= browser->size(); ++i) result.emplace_back(browser->text(i));
    return result;
}

inline std::vector<std::string> names(const std::vector<FileEntry>& files) {
    std::vector<std::string> result;
    for (const FileEntry& file : files) result.push_back(file.fileName);
    return result;
}

// The event state FLTK leaves for the callback of a released mouse button.
inline void setRelease(int button, int clicks, bool ctrl = false) {
    Fl::e_number = FL_RELEASE;
    Fl::e_keysym = FL_Button + button;
    Fl::e_clicks = clicks;
    Fl::e_state = ctrl ? FL_CTRL : 0;
}

// What the multi browser itself does on a press before its callback runs:
// a plain click selects only the line, a Ctrl click toggles it; either
// makes it the current line.
inline void clickFile(int line, int button, bool ctrl = false) {
    if (ctrl) {
        fileBrowser->select(line, !fileBrowser->selected(line));
    } else {
        fileBrowser->deselect();
        fileBrowser->select(line, 1);
    }
    setRelease(button, 0, ctrl);
    fileBrowser->do_callback();
}

// A key as the window hands it to the focused widget.
inline void pressKey(Fl_Widget* widget, int key, int state = 0) {
    Fl::e_number = FL_KEYBOARD;
    Fl::e_keysym = key;
    Fl::e_state = state;
    Fl::e_text = const_cast<char*>(key == ' ' ? " " : "");
    Fl::e_length = key == ' ' ? 1 : 0;
    widget->handle(FL_KEYBOARD);
}

// A click in a hold browser: the line becomes the current one.
inline void clickTag(Fl_Hold_Browser* browser, int line, int clicks, int button = FL_LEFT_MOUSE) {
    browser->value(line);
    setRelease(button, clicks);
    browser->do_callback();
}

inline int lineOf(Fl_Hold_Browser* browser, const std::string& text) {
    for (int i = 1; i <= browser->size(); ++i)
        if (text == browser->text(i)) return i;
    return 0;
}

inline void typeInto(Fl_Input* input, const std::string& text) {
    input->value(text.c_str());
    input->do_callback();
}

inline std::vector<Fl_Window*> shownWindows(const std::string& title) {
    std::vector<Fl_Window*> found;
    for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w))
        if (w->label() != nullptr && title == w->label()) found.push_back(w);
    return found;
}

template <typename WidgetType = Fl_Widget>
WidgetType* childLabelled(Fl_Group* group, const std::string& label) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* child = group->child(i);
        if (child->label() != nullptr && label == child->label()) return dynamic_cast<WidgetType*>(child);
    }
    return nullptr;
}

inline Fl_Window* onlyShown(const std::string& title) {
    const auto windows = shownWindows(title);
    return windows.size() == 1 ? windows[0] : nullptr;
}

// The lines "Files" shows highlighted, top to bottom.
inline std::vector<std::int32_t> highlightedFileLines() {
    std::vector<std::int32_t> highlighted;
    for (int i = 1; i <= fileBrowser->size(); ++i)
        if (fileBrowser->selected(i)) highlighted.push_back(i);
    return highlighted;
}

// Types text into the shown "Add New Tag" dialog and presses Save; returns
// the dialog, or null when it is not shown whole.
inline Fl_Window* saveInAddTagsDialog(const std::string& text) {
    Fl_Window* dialog = onlyShown("Add New Tag");
    if (dialog == nullptr) return nullptr;
    auto* input = childLabelled<Fl_Input>(dialog, "Tag:");
    auto* save = childLabelled<Fl_Button>(dialog, "Save");
    if (input == nullptr || save == nullptr) return nullptr;
    input->value(text.c_str());
    save->do_callback();
    return dialog;
}

// What the shown "Tag Save Results" window says: its first line, that line's
// colour, and the reason below it ("" when there is none).
struct SaveResult {
    std::string text;
    Fl_Color colour = FL_BLACK;
    std::string reason;
    bool operator==(const SaveResult& other) const {
        return text == other.text && colour == other.colour && reason == other.reason;
    }
};

inline std::ostream& operator<<(std::ostream& out, const SaveResult& result) {
    return out << '"' << result.text << "\" (colour " << result.colour << "), reason \"" << result.reason << '"';
}

inline SaveResult shownSaveResult() {
    Fl_Window* window = onlyShown("Tag Save Results");
    if (window == nullptr) return {"<no result window>", FL_BLACK, ""};
    SaveResult result;
    int boxes = 0;
    for (int i = 0; i < window->children(); ++i) {
        auto* box = dynamic_cast<Fl_Box*>(window->child(i));
        if (box == nullptr || box->label() == nullptr) continue;
        if (boxes++ == 0) {
            result.text = box->label();
            result.colour = box->labelcolor();
        } else {
            result.reason += box->label();
        }
    }
    return result;
}

// Labels of the items of a built popup menu, top to bottom.
inline std::vector<std::string> menuLabels(Fl_Menu_Button& menu) {
    std::vector<std::string> labels;
    for (int i = 0; i < menu.size(); ++i)
        if (menu.menu()[i].label() != nullptr) labels.emplace_back(menu.menu()[i].label());
    return labels;
}

class GuiTest : public ::testing::Test {
protected:
    static MainWindow& mainWindow() {
        // Callbacks run from real events, which need the display open: the
        // key state a click's callback reads comes from it.
        fl_open_display();
        static MainWindow built = buildMainWindow(WindowSize{1010, 710});
        return built;
    }

    void SetUp() override {
        mainWindow();
        resetAppState();
        // One seam for every dialog: the test's prompts, reset before each test.
        testPrompts = TestPrompts();
        replacePrompts(&testPrompts);
        testPrompts.onQuestion = [this](const std::string& message, const std::string& b0, const std::string& b1,
                                        const std::string&) {
            questions.push_back(message + "|" + b0 + "|" + b1);
            return questionAnswer;
        };
        setContextMenuPopup([this](Fl_Menu_Button& menu) -> const Fl_Menu_Item* {
            menus.push_back(menuLabels(menu));
            for (int i = 0; i < menu.size(); ++i) {
                const Fl_Menu_Item& item = menu.menu()[i];
                if (item.label() != nullptr && menuChoice == item.label()) return menu.picked(&item);
            }
            return nullptr;
        });
        folder = std::filesystem::temp_directory_path() /
                 ("dravenmoss-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                  std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Each test's catalogues are remembered in its own folder, never the working one.
        recentCatalogues() = RecentCatalogues((folder / "recent.txt").string());
        attachRecentMenu(mainWindow().menuBar);
    }

    // Hides and deletes every shown window: dialogs left up would be found
    // by the next test (or the next round of a table).
    static void closeDialogs() {
        while (Fl_Window* w = Fl::first_window()) {
            w->hide();
            Fl::delete_widget(w);
        }
        Fl::check();  // runs the deletions closed dialogs asked for
    }

    void TearDown() override {
        closeDialogs();
        // Every seam back to the program's own, whichever a test replaced.
        replacePrompts(nullptr);
        setContextMenuPopup({});
        setModelFactsReader({});
        listThumbnails().setMakerFactory({});
        databaseCalls->closeConnection();
        std::filesystem::remove_all(folder);
    }

    // "File/Select Database" with the chooser answering path.
    void selectDatabase(const std::string& path) {
        testPrompts.onChooseFile = [this, path](const FileRequest& request) {
            chooserTitle = request.title;
            chooserFilter = request.filter;
            chooserMayCreate = request.mayCreate;
            return std::optional<std::string>(path);
        };
        selectDatabaseCallback(nullptr, nullptr);
    }

    std::string openCatalogue(const CatalogueContent& content, const std::string& name = "catalogue.db") {
        const std::string path = (folder / name).string();
        createCatalogue(path, content);
        selectDatabase(path);
        return path;
    }

    std::filesystem::path folder;
    int questionAnswer = 1;
    std::vector<std::string> questions;
    std::string menuChoice;
    std::vector<std::vector<std::string>> menus;
    std::string chooserTitle, chooserFilter;
    bool chooserMayCreate = false;
    TestPrompts testPrompts;
};

}  // namespace guitest
