#include "ui/FileClicks.h"

#include <FL/Fl.H>
#include <FL/Fl_Menu_Button.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <memory>

#include "session/Session.h"
#include "ui/AddTagsDialog.h"
#include "ui/AppState.h"
#include "ui/FileListBrowser.h"
#include "ui/OpenWith.h"
#include "ui/PropertiesWindow.h"
#include "ui/TagEditCommands.h"
#include "core/TextConversion.h"
#include "catalogue/DatabaseCalls.h"
#include "platform/Platform.h"
#include "viewer/ArchiveMember.h"
#include "viewer/FLTKObjectViewer.h"
#include "core/Console.h"
#include "core/PathParts.h"

namespace {

// What one context-menu item does; lives on the heap as the item's user data.
struct MenuAction {
    std::function<void()> run;
};

const Fl_Menu_Item* realPopup(Fl_Menu_Button& menu) {
    return menu.popup();
}

ContextMenuPopup& contextMenuPopup() {
    static ContextMenuPopup popup = realPopup;
    return popup;
}

// A click's modifier state says whether Ctrl was down; the key vector covers
// callbacks that carry no modifier state.
bool controlHeld() {
    return Fl::event_state(FL_CTRL) != 0 || Fl::event_key(FL_Control_L) != 0 || Fl::event_key(FL_Control_R) != 0;
}

void openFolderOf(const std::string& location) {
    if (!locationMayBeOpened(location, "the file manager")) return;
    std::string errorText;
    // A member's folder is the one holding its archive.
    const std::optional<ArchiveMemberPath> member = archiveMemberOf(location);
    const std::string& shown = member ? member->archive : location;
    // A location without a folder is handed over whole, as it always was.
    const std::string_view parent = folderOfPath(shown);
    const std::string folder(parent.empty() ? std::string_view(shown) : parent);
    if (!platform::openFolderReporting(utf8ToWide(folder), openerFailureTeller(folder, true), errorText))
        console::err("Error opening folder: " + errorText);
}

void addMenuItem(Fl_Menu_Button& menu, const char* label, std::function<void()> action) {
    menu.add(label, 0, menuItemCallback, new MenuAction{std::move(action)});
}

// "Open With", one item per configured program in its order. The items are
// added under placeholder labels and then given their names: a name may hold
// '/', '\\' or a leading '_', which Fl_Menu_::add would read as menu syntax.
void addOpenWithItems(Fl_Menu_Button& menu, const std::string& location) {
    const std::vector<OpenWithCommand>& programs = openWithCommands();
    std::vector<int> indexes;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const std::string placeholder = "Open With/" + std::to_string(i);
        indexes.push_back(menu.add(placeholder.c_str(), 0, menuItemCallback,
                                   new MenuAction{[program = programs[i], location] { openWith(program, location); }}));
    }
    for (std::size_t i = 0; i < programs.size(); ++i)
        menu.replace(indexes[i], literalMenuLabel(programs[i].name).c_str());
}

// Shows the menu through the replaceable popup; the chosen item's callback
// frees its own action, and the others are freed here.
void popUpAndRelease(Fl_Menu_Button& menu) {
    const Fl_Menu_Item* chosen = contextMenuPopup()(menu);
    for (int i = 0; i < menu.size(); ++i) {
        const Fl_Menu_Item& item = menu.menu()[i];
        if (item.label() != nullptr && &item != chosen) delete static_cast<MenuAction*>(item.user_data());
    }
}

// A popup menu at the mouse, in no window.
struct PopupAtMouse {
    PopupAtMouse() : previousGroup(Fl_Group::current()) {
        Fl_Group::current(nullptr);
        menu = std::make_unique<Fl_Menu_Button>(Fl::event_x(), Fl::event_y(), 0, 0);
        Fl_Group::current(previousGroup);
        menu->type(Fl_Menu_Button::POPUP3);
    }
    Fl_Group* previousGroup;
    std::unique_ptr<Fl_Menu_Button> menu;
};

void showContextMenu(int line) {
    const std::vector<FileEntry>& files = shownFiles();
    const bool lineListed = static_cast<std::size_t>(line) <= files.size();
    if (selectedFileLines.size() <= 1 && !lineListed) return;

    PopupAtMouse popup;  // the menu belongs to no window
    Fl_Menu_Button& menu = *popup.menu;

    if (selectedFileLines.size() > 1) {
        addMenuItem(menu, "Add Tags", showAddTagsDialog);
        addMenuItem(menu, "Remove Tags…", showRemoveTagsWindow);
    } else {
        const FileEntry entry = files[line - 1];
        addMenuItem(menu, "Open", [location = entry.fileLocation] { openFolderOf(location); });
        addMenuItem(menu, "Open File", [location = entry.fileLocation] { openFileInDesktop(location); });
        addOpenWithItems(menu, entry.fileLocation);
        addMenuItem(menu, "Add Tags", showAddTagsDialog);
        addMenuItem(menu, "Properties", [entry] { showPropertiesWindow(entry); });
        addMenuItem(menu, "Remove Tags…", showRemoveTagsWindow);
    }

    popUpAndRelease(menu);
}

void showClickedFile(Fl_Widget* list, int line) {
    const FileEntry entry = (shownFiles())[line - 1];
    tagsOfSelectedFile = session().tagsOfFile(entry.fileLocation);
    showTagsForFile(list->window());
    // Read on a worker thread, so the window answers while a large model loads.
    objectViewer->model->loadModelInBackground(entry.fileLocation);
    objectViewer->redraw();
}

}  // namespace

void popUpActions(const std::vector<std::pair<std::string, std::function<void()>>>& items) {
    PopupAtMouse popup;
    for (const auto& [label, action] : items) addMenuItem(*popup.menu, label.c_str(), action);
    popUpAndRelease(*popup.menu);
}

void setContextMenuPopup(ContextMenuPopup popup) {
    contextMenuPopup() = popup ? std::move(popup) : ContextMenuPopup(realPopup);
}

void fileBrowserCallback(Fl_Widget* widget, void*) {
    auto* browser = static_cast<FileListBrowser*>(widget);
    const int line = browser->value();
    if (line == 0) return;
    // After a key the button is the one of the last click, long gone.
    const bool key = Fl::event() == FL_KEYBOARD;
    // Read before a popup menu replaces the event state.
    const int button = key ? 0 : Fl::event_button();

    if (key) {
        // A stepping key chose its line alone; Shift and space extend or
        // toggle the highlight in the list and leave the record as it was.
        if (FileListBrowser::isStepKey(Fl::event_key(), Fl::event_state())) {
            selectedFileLines.assign(1, line);
            if (static_cast<std::size_t>(line) <= shownFiles().size()) showClickedFile(browser, line);
        }
    } else if (controlHeld()) {
        const auto recorded = std::find(selectedFileLines.begin(), selectedFileLines.end(), line);
        if (recorded != selectedFileLines.end()) {
            selectedFileLines.erase(recorded);
            browser->select(line, 0);
        } else {
            selectedFileLines.push_back(line);
            browser->select(line, 1);
        }
    } else if (button == FL_RIGHT_MOUSE) {
        // As on any desktop: a right click outside the chosen lines chooses its
        // line alone, one on them keeps them. The press highlighted only the
        // clicked line, so the list is made to show the record again: what is
        // highlighted is what "Add Tags" tags.
        if (std::find(selectedFileLines.begin(), selectedFileLines.end(), line) == selectedFileLines.end())
            selectedFileLines.assign(1, line);
        browser->deselect();
        for (const std::int32_t recorded : selectedFileLines) browser->select(recorded, 1);
        showContextMenu(line);
    } else {
        selectedFileLines.assign(1, line);
        browser->select(line, 1);
    }

    if (static_cast<std::size_t>(line) <= shownFiles().size() && button == FL_LEFT_MOUSE)
        showClickedFile(browser, line);
    browser->redraw();
}

void showFileLine(int line) {
    if (line < 1 || static_cast<std::size_t>(line) > shownFiles().size() || line > fileBrowser->size()) return;
    fileBrowser->showLine(line);
    selectedFileLines.assign(1, line);
    showClickedFile(fileBrowser, line);
    fileBrowser->redraw();
}

void menuItemCallback(Fl_Widget*, void* action) {
    std::unique_ptr<MenuAction> owned(static_cast<MenuAction*>(action));
    if (owned && owned->run) owned->run();
}

std::string tagsForFileText(const std::vector<std::string>& tags) {
    std::string text;
    std::size_t lineCount = 0;
    for (const std::string& tag : tags) {
        if (lineCount + tag.size() > 25) {
            text += "\n";
            lineCount = 0;
        }
        text += tag;
        text += ", ";
        lineCount += tag.size() + 1;
    }
    return text;
}

void showTagsForFile(Fl_Window* window) {
    // One buffer for the whole run; the display only borrows it.
    static Fl_Text_Buffer* const displayBuffer = new Fl_Text_Buffer(0, 1024);
    tagsForFileDisplay->box(FL_UP_FRAME);
    tagsForFileDisplay->color(FL_BACKGROUND_COLOR);
    tagsForFileDisplay->align(FL_ALIGN_BOTTOM);
    tagsForFileDisplay->buffer(displayBuffer);
    displayBuffer->text(tagsForFileText(tagsOfSelectedFile).c_str());
    if (window != nullptr) window->redraw();
}
