/*
 * Keeps the submenu of recent catalogues in step with the stored list and routes a picked item to
 * the code that opens files or servers. The list and the menu bar pointer are each held in a
 * function-local static; attaching a bar or remembering a catalogue rebuilds the submenu from the
 * list. An item carries only its index, looked up when it is picked, so the submenu has to be
 * rebuilt after every change of the list.
 */
#include "app/RecentMenu.h"

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Double_Window.H>

#include <cstdint>

#include "app/ConnectServer.h"
#include "app/IniFile.h"
#include "app/SelectDatabase.h"
#include "core/Console.h"
#include "ui/AppState.h"
#include "ui/OpenWith.h"

namespace {

constexpr const char* kRecentMenu = "File/Recent Catalogues";

// Handed out by reference so that attachRecentMenu can assign it. While it is null,
// buildRecentMenu does nothing, so catalogues can be remembered without a menu.
Fl_Menu_Bar*& recentMenuBar() {
    static Fl_Menu_Bar* menuBar = nullptr;
    return menuBar;
}

void recentItemCallback(Fl_Widget*, void* index) {
    const auto at = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(index));
    const std::vector<RecentCatalogue>& entries = recentCatalogues().entries();
    // A copy: opening it rebuilds the list.
    if (at < entries.size()) openRecentCatalogue(RecentCatalogue(entries[at]), false);
}

// Items are added under placeholder labels and then given their texts: a path
// holds '/', which Fl_Menu_::add reads as a submenu.
void buildRecentMenu() {
    Fl_Menu_Bar* menuBar = recentMenuBar();
    if (menuBar == nullptr) return;
    const int submenu = menuBar->find_index(kRecentMenu);
    if (submenu >= 0) menuBar->clear_submenu(submenu);
    const std::vector<RecentCatalogue>& entries = recentCatalogues().entries();
    if (entries.empty()) {
        menuBar->add((std::string(kRecentMenu) + "/No catalogue opened yet").c_str(), 0, nullptr, nullptr,
                     FL_MENU_INACTIVE);
        return;
    }
    // Entry 0, the newest, is added first as "File/Recent Catalogues/0" and gets its own text
    // before entry 1 is added; the index travels in the callback's pointer argument.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::string placeholder = std::string(kRecentMenu) + "/" + std::to_string(i);
        const int item = menuBar->add(placeholder.c_str(), 0, recentItemCallback,
                                      reinterpret_cast<void*>(static_cast<std::uintptr_t>(i)));
        menuBar->replace(item, literalMenuLabel(entries[i].text).c_str());
    }
}

}  // namespace

RecentCatalogues& recentCatalogues() {
    // Loaded once, on the first call; later changes go through add on this same object.
    static RecentCatalogues recent = [] {
        RecentCatalogues list;
        list.load();
        return list;
    }();
    return recent;
}

void attachRecentMenu(Fl_Menu_Bar* menuBar) {
    recentMenuBar() = menuBar;
    buildRecentMenu();
}

void rememberCatalogue(const RecentCatalogue& catalogue) {
    std::string error;
    if (!recentCatalogues().add(catalogue, error)) console::err(error);
    // Rebuilt even when saving failed, since the list in memory has the catalogue by then.
    buildRecentMenu();
}

bool openRecentCatalogue(const RecentCatalogue& catalogue, bool atStart) {
    // Only the file branch takes atStart, as its quiet flag.
    return catalogue.kind == RecentCatalogue::Kind::File ? openCatalogueFileAt(catalogue.text, atStart)
                                                         : connectRecentServer(catalogue.text);
}

bool readReopenLast(const std::string& iniPath) {
    IniFile ini;
    if (!ini.load(iniPath)) return false;
    const std::string missing = "\n";  // a trimmed value never holds a line feed
    const std::string value = ini.get("Library", "reopen", missing);
    if (value == missing) return false;
    if (value == "last") return true;
    // "none" keeps the key, so the launcher does not bring the shipped one back.
    if (value == "none") return false;
    console::err("config.ini: [Library] reopen = " + value +
                 " is neither \"last\" nor \"none\"; no catalogue is opened at start");
    return false;
}

void reopenLastCatalogue() {
    if (!recentCatalogues().entries().empty())
        openRecentCatalogue(RecentCatalogue(recentCatalogues().entries().front()), true);
}

void quitCallback(Fl_Widget*, void*) {
    if (mainWindow != nullptr) mainWindow->do_callback();
}
