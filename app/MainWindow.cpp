/*
 * Turns config.ini into settings, builds the main window and runs the program from start to end.
 * runApplication sets the order: settings are read and stored first, buildMainWindow then creates
 * the widgets and marks menu items from them, and the event loop runs until the windows are
 * closed. The setting readers load the file independently of one another. Callbacks reach the
 * widgets through global pointers such as objectViewer and fileBrowser, so background work is
 * stopped before the window is deleted.
 */
#include "app/MainWindow.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Hold_Browser.H>
#include <FL/Fl_Input.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Tooltip.H>

#include "app/AboutWindow.h"
#include "app/CheckLibrary.h"
#include "app/CommandLineModel.h"
// The Windows build has no client library for the catalogue server.
#ifndef DRAVENMOSS_WITHOUT_SERVER_STORE
#include "app/ConnectServer.h"
#endif
#include "app/FindDuplicates.h"
#include "ui/AppState.h"
#include "ui/FileListBrowser.h"
#include "app/IniFile.h"
#include "app/PaneViewCommands.h"
#include "app/PasteGuard.h"
#include "app/RecentMenu.h"
#include "app/SelectDatabase.h"
#include "app/ThumbnailsCommand.h"
#include "app/WindowPrompts.h"
#include "platform/Platform.h"
#include "app/RunFileLoader.h"
#include "ui/FileClicks.h"
#include "ui/FileList.h"
#include "ui/ListFingerprints.h"
#include "ui/ListThumbnails.h"
#include "ui/OpenWith.h"
#include "ui/StatusLine.h"
#include "ui/TagLists.h"
#include "session/Session.h"
#include "ui/TagEditCommands.h"
#ifndef DRAVENMOSS_WITHOUT_THREEMF_READER
#include "thumbnail/PackagePicture.h"
#endif
#include "viewer/FLTKObjectViewer.h"
#include "viewer/ModelReading.h"
#include "catalogue/DatabaseCalls.h"
#include "core/Console.h"
#include "scan/IgnorePatterns.h"

namespace {

constexpr const char* kViewerHelp =
    "Use WASDQE keys when the render window has focus to rotate the 3dObject.\n"
    "Hold the left mouse button down and move it to 'Look' around.\n"
    "Use the scroll bar to zoom in and out.";
constexpr const char* kDatabaseHelp = "This shows the current database you're working out of";
constexpr const char* kFilesHelp =
    "This is a list of all files loaded into selected database. Left click on one to display the 3d object in the "
    "render window.\n"
    "Right click on a file to get options to add tags and open the directory location of the file.";
constexpr const char* kFileFilterHelp =
    "This will filter the file list displayed based on if any kind of match can be found for the given input";
constexpr const char* kTagsHelp =
    "This shows a list of tags loaded into the selected database. Double click on a tag to add it to a filter list.\n"
    "The filter list will filter the files in the file list window to only display files with the selected tags";

// A "?" box that only carries its tooltip; it lives as long as the window.
void addHelpBox(int x, int y, const char* tooltip) {
    auto* box = new Fl_Box(x, y, 10, 10, "?");
    box->box(FL_NO_BOX);
    box->labelfont(FL_HELVETICA_BOLD);
    box->labelsize(9);
    box->labelcolor(FL_BLUE);
    box->align(FL_ALIGN_CENTER);
    // FLTK keeps the pointer and not a copy, so the text must live as long as the box; the
    // constants above do.
    box->tooltip(tooltip);
}

// The largest window width or height config.ini may ask for. Wider than any
// screen made (a 16K panel has 15360 columns), so a larger value is a typo,
// and far below the 65535 of X11's window sizes.
constexpr int kMaxWindowPixels = 16384;

// Why a converted size cannot be used; empty when it can.
std::string sizeProblem(std::optional<int> number) {
    // Has to come first, as the tests below dereference number. At the upper limit, 16384 passes
    // and 16385 is refused.
    if (!number) return "not a whole number";
    if (*number <= 0) return "not a positive whole number";
    if (*number > kMaxWindowPixels) return "too large (more than " + std::to_string(kMaxWindowPixels) + " pixels)";
    return "";
}

// Reads one side of the window size. A missing key yields defaultValue, which goes through the
// same check as a value from the file. defaultValue must itself be a usable number, because the
// last line dereferences its conversion without a test.
int sizeValue(const IniFile& ini, const char* key, const char* defaultValue) {
    const std::string value = ini.get("Window", key, defaultValue);
    const std::optional<int> number = toInteger(value);
    const std::string problem = sizeProblem(number);
    if (problem.empty()) return *number;
    console::err(std::string("Ignoring ") + key + " = \"" + value + "\" in config.ini: " + problem + "; using " +
                 defaultValue);
    return *toInteger(defaultValue);
}

// The "Open With" programs of config.ini's [OpenWith] section, in file order.
// The file was read once already for the window size.
void readOpenWithCommands(const std::string& iniPath) {
    IniFile ini;
    if (!ini.load(iniPath)) return;
    std::vector<OpenWithCommand> commands;
    for (const auto& [name, command] : ini.entries("OpenWith")) commands.push_back({name, command});
    setOpenWithCommands(std::move(commands));
}

}  // namespace

void applyTooltipSettings() {
    Fl::option(Fl::OPTION_SHOW_TOOLTIPS, true);
    Fl_Tooltip::delay(0.1f);
    Fl_Tooltip::color(FL_YELLOW);
    Fl_Tooltip::textcolor(FL_RED);
}

void applyFontSettings() {
    // Static because Fl::set_font stores the pointer it gets without copying the text; the names
    // must last as long as FLTK may draw with them.
    static const std::string family = platform::interfaceFontFamily();
    static const std::string bold = "B" + family;  // FLTK's prefix for the bold face
    if (family.empty()) return;
    Fl::set_font(FL_HELVETICA, family.c_str());
    Fl::set_font(FL_HELVETICA_BOLD, bold.c_str());
}

std::optional<WindowSize> readWindowSize(const std::string& iniPath) {
    IniFile ini;
    if (!ini.load(iniPath)) {
        console::err("Failed to load INI file");
        return std::nullopt;
    }
    return WindowSize{sizeValue(ini, "width", "800"), sizeValue(ini, "height", "600")};
}

namespace {

// The comparison is exact, so "Chosen" is reported and counts as path. The line feed stands for an
// absent key and keeps a file without folder_tags from being reported.
bool folderTagsFromChosen(const IniFile& ini) {
    const std::string missing = "\n";
    const std::string folderTags = ini.get("Library", "folder_tags", missing);
    if (folderTags != missing && folderTags != "path" && folderTags != "chosen")
        console::err("Ignoring folder_tags = \"" + folderTags + "\" in config.ini: not path or chosen; using path");
    return folderTags == "chosen";
}

}  // namespace

// Leaves options and calls untouched when the file cannot be loaded. With a loaded file the keys
// differ: a missing match keeps the value options already had, while a missing sort_files,
// sort_tags, filter_folders or folder_tags writes false over it.
void readListSettings(const std::string& iniPath, ListModel& options, DatabaseCalls& calls) {
    IniFile ini;
    if (!ini.load(iniPath)) return;
    const std::string missing = "\n";  // a trimmed value never holds a line feed
    const std::string match = ini.get("View", "match", missing);
    if (match != missing) options.tagMatch = tagMatchFrom(match);
    const auto setting = [&](const char* section, const char* key, bool fallback) {
        const std::string value = ini.get(section, key, missing);
        return value == missing ? fallback : switchFrom(key, value, fallback);
    };
    options.sortFiles = setting("View", "sort_files", false);
    options.sortTags = setting("View", "sort_tags", false);
    options.filterFolders = setting("View", "filter_folders", false);
    calls.folderTagsFromChosen = folderTagsFromChosen(ini);
}

bool readFolderTagsFromChosen(const std::string& iniPath) {
    IniFile ini;
    return ini.load(iniPath) && folderTagsFromChosen(ini);
}

std::vector<std::u16string> readLibraryExtensions(const std::string& iniPath) {
    IniFile ini;
    if (!ini.load(iniPath)) return defaultModelExtensions();
    const std::string missing = "\n";  // a trimmed value never holds a line feed
    const std::string list = ini.get("Library", "extensions", missing);
    return list == missing ? defaultModelExtensions() : modelExtensionsFrom(list);
}

std::vector<std::u16string> readIgnorePatterns(const std::string& iniPath) {
    IniFile ini;
    if (!ini.load(iniPath)) return {};
    return ignorePatternsFrom(ini.get("Library", "ignore", ""));
}

std::uint64_t readLargestModelBytes(const std::string& iniPath) {
    const std::string fallback = std::to_string(kDefaultLargestModelMegabytes);
    IniFile ini;
    // A missing file or key yields the default as text, which then takes the same route as a
    // configured value.
    const std::string value = ini.load(iniPath) ? ini.get("View", "largest_model_mb", fallback) : fallback;
    const std::optional<int> megabytes = toInteger(value);
    // The cast comes before the shift because 2048 MB is 2048 << 20 = 2147483648 bytes, one more
    // than a 32-bit int can hold. Even the largest int, 2147483647, fits in 64 bits after the
    // shift.
    if (megabytes && *megabytes > 0) return static_cast<std::uint64_t>(*megabytes) << 20;
    console::err("Ignoring largest_model_mb = \"" + value + "\" in config.ini: not a positive whole number; using " +
                 fallback);
    return kDefaultLargestModelMegabytes << 20;
}

std::vector<std::u16string> readLibraryArchives(const std::string& iniPath) {
    IniFile ini;
    if (!ini.load(iniPath)) return {};
    return archiveKindsFrom(ini.get("Library", "archives", ""));
}

// Creates the widgets in an order that matters, since some steps use what earlier ones made. The
// session's list options and the thumbnail switch must be set before the call, as the menu marks
// are taken from them here. The global widget pointers are overwritten, so the callbacks then work
// on this window.
MainWindow buildMainWindow(const WindowSize& size) {
    MainWindow main;
    // Constructing the window also makes it FLTK's current group, so widgets created from here
    // until end() become its children and are deleted with it.
    main.window = mainWindow = new Fl_Double_Window(size.width, size.height, "Dravenmoss");
    // A group that is its own resizable scales all its children in proportion when its size
    // changes.
    main.window->resizable(main.window);
    // The desktop's panels match the window to its menu entry (StartupWMClass) by this class.
    main.window->xclass("dravenmoss");

    main.menuBar = new Fl_Menu_Bar(0, 0, size.width, 25);
    main.menuBar->add("File/Run File Loader", 0, runFileLoaderCallback);
    main.menuBar->add("File/Select Database", 0, selectDatabaseCallback);
    main.menuBar->add("Edit/Undo", 0, undoTagChangeCallback, nullptr, FL_MENU_INACTIVE);
    main.menuBar->add("About/About", 0, aboutCallback);
    // add() finds the existing File menu by its path, so this item joins it although Edit and
    // About were added in between.
    main.menuBar->add("File/Check Library", 0, checkLibraryCallback);
#ifndef DRAVENMOSS_WITHOUT_SERVER_STORE
    main.menuBar->add("File/Connect to Catalogue Server…", 0, connectServerCallback);
#endif
    main.menuBar->add("File/Find Duplicates", 0, findDuplicatesCallback);
    attachRecentMenu(main.menuBar);
    main.menuBar->add("File/Quit", 0, quitCallback);
    main.menuBar->add("View/Thumbnails", 0, thumbnailsMenuCallback, nullptr,
                      FL_MENU_TOGGLE | (listThumbnails().enabled() ? FL_MENU_VALUE : 0));
    const auto toggle = [](bool on) { return FL_MENU_TOGGLE | (on ? FL_MENU_VALUE : 0); };
    main.menuBar->add("View/Sort Files by Name", 0, sortFilesMenuCallback, nullptr, toggle(session().list.sortFiles));
    main.menuBar->add("View/Sort Tags by Name", 0, sortTagsMenuCallback, nullptr, toggle(session().list.sortTags));
    main.menuBar->add("View/Filter Matches Folders", 0, filterFoldersMenuCallback, nullptr,
                      toggle(session().list.filterFolders));
    attachUndoMenu(main.menuBar);

    // Comes before addPaneViewMenu, which reads the up axis and the grid setting from objectViewer
    // to mark its items.
    objectViewer = new FLTKObjectViewer(500, 30, 500, 580);
    addPaneViewMenu(main.menuBar);
    addHelpBox(485, 30, kViewerHelp);
    addHelpBox(10, 30, kDatabaseHelp);

    main.captionBox = new Fl_Box(20, 30, 160, 30, "Database Currently Loaded: ");
    main.captionBox->box(FL_NO_BOX);
    main.captionBox->labelsize(12);
    main.captionBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    databaseNameBox = new Fl_Box(180, 30, 100, 30, "None");
    databaseNameBox->box(FL_UP_BOX);
    databaseNameBox->labelsize(12);
    databaseNameBox->align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);

    addHelpBox(260, 70, kFilesHelp);
    fileBrowser = new FileListBrowser(270, 70, 200, 500, "Files");
    fileBrowser->box(FL_UP_BOX);
    fileBrowser->color(FL_WHITE);
    fileBrowser->selection_color(FL_BLUE);
    fileBrowser->callback(fileBrowserCallback);
    objectViewer->onPageStep = [](int step) { fileBrowser->step(step); };

    addHelpBox(10, 500, kFileFilterHelp);
    fileFilterInput = new Fl_Input(20, 500, 200, 20, "File Filter:");
    fileFilterInput->align(FL_ALIGN_TOP);
    // Runs the callback at each edit of the text rather than when the input loses the focus, so
    // the list can follow the typing.
    fileFilterInput->when(FL_WHEN_CHANGED);
    fileFilterInput->callback(fileFilterCallback);

    addHelpBox(10, 70, kTagsHelp);
    tagBrowser = new Fl_Hold_Browser(20, 70, 200, 200, "Tags");
    tagBrowser->box(FL_UP_BOX);
    tagBrowser->color(FL_WHITE);
    tagBrowser->selection_color(FL_BLUE);

    tagFilterInput = new Fl_Input(20, 450, 200, 20, "Tag Filter:");
    tagFilterInput->align(FL_ALIGN_TOP);
    tagFilterInput->when(FL_WHEN_CHANGED);
    tagFilterInput->callback(tagFilterCallback);

    selectedTagsBrowser = new Fl_Hold_Browser(20, 300, 200, 100, "Selected Tags");
    // Sits under the right end of the Selected Tags list: that list ends at x = 220 and y = 400,
    // and the choice spans x 170 to 220 from y = 402.
    buildMatchChoice(170, 402, 50, 20);
    tagsForFileDisplay = new Fl_Text_Display(270, 600, 200, 100, "Tags for File");
    // Its look and its label under the box from the start, as after the first click.
    showTagsForFile(nullptr);

    // Below the render pane, where it moves nothing else.
    main.statusLine = new StatusLine(500, 615, 500, 20);
    main.thumbnailProgress = main.statusLine;
    listThumbnails().attach(fileBrowser, main.thumbnailProgress);
    StatusLine* statusLine = main.statusLine;
    // Captures a copy of the pointer, since main is a local of this function. A model with a
    // failure text or without meshes blanks the shown path and facts, so those of the previous
    // model do not linger.
    objectViewer->onShownModelChanged = [statusLine] {
        const Model& shown = *objectViewer->model;
        const bool none = !shown.failure.empty() || shown.meshes.empty();
        statusLine->shownModel(none ? "" : shown.shownPath, none ? "" : shownModelFacts(shown.shownPath, shown.extent));
    };
    attachFingerprintProgress(main.statusLine);

    // Closes the window as current group; without this, widgets created later could become its
    // children by accident.
    main.window->end();
    return main;
}

int runApplication(int argc, char** argv) {
    // Answered before config.ini is read, so it works in a folder without one.
    if (argc > 1 && std::string(argv[1]) == "--version") {
        console::out(std::string("Dravenmoss ") + programVersion);
        return 0;
    }
    applyTooltipSettings();
    applyFontSettings();
    installPasteGuard();
    const auto size = readWindowSize("config.ini");
    // A config.ini that cannot be loaded ends the program here with status 1. A bad width or
    // height does not, as sizeValue has already put the default in its place.
    if (!size) return 1;
    readOpenWithCommands("config.ini");
    setModelExtensions(readLibraryExtensions("config.ini"));
    setIgnorePatterns(readIgnorePatterns("config.ini"));
    readListSettings("config.ini", session().list, *databaseCalls);
    setLargestModelBytes(readLargestModelBytes("config.ini"));
    setArchiveKinds(readLibraryArchives("config.ini"));
    const std::string model = modelArgument(argc, argv);
#ifndef DRAVENMOSS_WITHOUT_THREEMF_READER  // no package pictures without the 3MF reader
    thumbnail::usePackagePictures(readPackagePicturesSetting("config.ini"));
#endif
    // Has to precede buildMainWindow, where the View/Thumbnails item takes its mark from
    // enabled().
    listThumbnails().enable(readThumbnailsSetting("config.ini"), allFiles);
    // What the session asks, the window's dialogs answer.
    static WindowPrompts windowPrompts;
    // The session side gets the address of the prompts, which are static so that it stays valid
    // after this call.
    setStandardPrompts(&windowPrompts);
    MainWindow main = buildMainWindow(*size);
    // The menu items were added with the pane's initial values; this brings both the pane and the
    // marks to the configured ones before the window is shown.
    applyPaneView(main.menuBar, readPaneView("config.ini"));
    main.window->show();
    if (!model.empty()) showModelFromCommandLine(model);
    if (readReopenLast("config.ini")) reopenLastCatalogue();
    const int status = Fl::run();
    // No worker may outlive the window its results are for.
    listThumbnails().shutdown();
    // Takes the file list and the status line away from the thumbnails while both widgets still
    // exist.
    listThumbnails().attach(nullptr, nullptr);
    stopFingerprints();
    attachFingerprintProgress(nullptr);
    // The window deletes every widget in it; the state's names for them go with it.
    attachRecentMenu(nullptr);
    delete main.window;
    forgetWidgets();
    return status;
}
