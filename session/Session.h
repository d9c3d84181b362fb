// One session of the program: the catalogue in use, the lists as a front end
// shows them, and the operations on both. GUI-free: the window's callbacks
// and the command line call these and draw or print what they return; what a
// session must ask or tell its user goes through prompts().
#pragma once

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/DatabaseCalls.h"
#include "core/FileEntry.h"
#include "scan/CatalogueFingerprints.h"
#include "scan/DuplicateFinder.h"
#include "session/LibraryCheck.h"
#include "session/ListOptions.h"
#include "session/TagUndo.h"

// Which of the model's two file lists is shown.
enum class ShownList { All, Filtered };

// The lists and the user's choices in them. The model owns every entry it
// shows: a front end names a list by ShownList, never by pointer.
struct ListModel {
    std::vector<FileEntry> allFiles;
    std::vector<FileEntry> filteredFiles;
    ShownList shown = ShownList::All;
    std::vector<std::u16string> allTags;
    std::vector<std::string> selectedTags;
    TagMatch tagMatch = TagMatch::Any;
    bool sortFiles = false;  // natural name order; without it, the catalogue's
    bool sortTags = false;
    bool filterFolders = false;             // the file filter also matches the folder part of a location
    std::vector<std::int32_t> chosenLines;  // 1-based lines of the shown list
    std::vector<std::string> chosenPaths;   // the locations an Add Tags save is for, while it runs
    std::vector<std::string> tagsOfChosenFile;
    std::string chosenFileLocation;  // of the file whose tags tagsOfChosenFile are
    std::string fileFilter;          // as typed, before folding
    std::string tagFilter;

    const std::vector<FileEntry>& shownFiles() const { return shown == ShownList::All ? allFiles : filteredFiles; }
    // The locations on the chosen lines that the shown list still holds, in the record's order.
    std::vector<std::string> chosenLocations() const;
};

// What Properties shows of a file before its model is read.
struct FileProperties {
    std::string name;
    std::string location;
    std::string size;  // "12.4 MB (12,403,114 bytes)" or why it is unknown
    std::string tags;  // the names joined by ", "
    std::string modified;
    std::string archive;  // the archive a member lies in; empty for a file
};

// What making the missing thumbnails did.
struct ThumbnailRun {
    std::size_t made = 0;
    std::size_t cached = 0;        // already there and fresh
    std::size_t notOnDisk = 0;     // catalogued files that are not there (Check Library's to list)
    std::size_t failedBefore = 0;  // a fresh fail entry says it cannot be made
    std::vector<std::pair<std::string, std::string>> failed;  // location, why
    std::string rendererFailure;  // why nothing could be rendered; empty when a renderer was had or not needed
    bool stopped = false;
};

// An Add Tags save: stored or not, and why not (empty: the catalogue gave no words).
struct TagsSaved {
    bool saved = false;
    std::string reason;
};

class Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    DatabaseCalls& catalogue() { return *catalogueCalls; }
    // Owned here and never null; a front end may reach it by this name.
    std::unique_ptr<DatabaseCalls> catalogueCalls;
    ListModel list;
    TagUndo tagUndo;           // the last tag change of this catalogue
    std::string databasePath;  // the file, or the server's connection text without secrets
    std::string databaseName;  // as the window's name box shows it
    bool databaseSelected = false;
    std::atomic<std::int32_t> filesProcessed{0};
    // The catalogue's fingerprints, made in the background once a front end
    // starts them (and polls them on the thread owning the connection);
    // stopped by every switch of catalogue and by reset.
    CatalogueFingerprints fingerprints;
    // True while an import runs. Its progress window keeps the event loop
    // going, so timers fire in the middle of its write; whatever would write
    // to the catalogue from a timer (the fingerprints' store) waits for it.
    bool importing = false;

    // Back to the start: no catalogue open (a server's closed), empty lists
    // and record, the counter at 0.
    void reset();

    // ---- Opening a catalogue ----------------------------------------------
    // "Select Database": asks for a file (a missing one is made a new
    // catalogue once the user agrees) and opens it in place of the one in
    // use; the path opened, or nothing (cancelled, or the reason alerted,
    // and the catalogue in use kept).
    std::optional<std::string> chooseCatalogueFile();
    // Opens the file (made a new catalogue when create) as the catalogue in
    // use; false, with the reason alerted, when it cannot be.
    bool openCatalogueFile(const std::string& path, bool create);
    // Opens a server's catalogue in place of the one in use; false, with the
    // reason alerted, when it cannot be (always, in a build without the server
    // store). A read that fails later is alerted. With wantedPassword, a refusal
    // that only wants a password (none given, none in libpq's password file) is
    // not alerted but said there.
    bool openServer(const std::string& conninfo, std::string password, bool* wantedPassword = nullptr);
    // After an open: the name, the catalogue marked chosen, both lists read
    // whole and shown in full.
    void readOpenedCatalogue(const std::string& name);

    // ---- Import and refresh -------------------------------------------------
    // Imports folder (UTF-8) into the catalogue in use, watched by
    // prompts().watchImport(): an ImportResult. filesProcessed counts the walk.
    int importFolder(const std::string& folder);
    // Which lists a refresh read; a list the catalogue did not give is kept as it was.
    struct Refreshed {
        bool files = false;
        bool tags = false;
    };
    // Reads all files (shown in full) and all tags again, as after an import.
    Refreshed refreshLists();

    // ---- Filters and tags -----------------------------------------------------
    // Narrows to the files whose names hold text (ASCII letters folded), among
    // the selected tags' files when tags are selected; an empty text reads the
    // catalogue's files again first. False when the catalogue did not answer
    // (the lists as they were).
    bool filterFiles(const std::string& text);
    // Adds the tag to the selection (once) / takes it out.
    void selectTag(const std::string& tag);
    void unselectTag(const std::string& tag);
    // Shows the files carrying any (or, as list.tagMatch says, all) selected
    // tags; false when the catalogue did not answer.
    bool filterByTags();
    // All files shown again, as last read.
    void showAllFiles();
    // The tag names holding text (letters folded as the filter folds them),
    // whatever is selected; nothing when the catalogue did not answer.
    std::optional<std::vector<std::u16string>> tagsMatching(const std::string& text);

    // ---- Operations on files -----------------------------------------------
    // Add Tags: links the comma-separated tags of text to the files at locations.
    TagsSaved addTags(const std::string& text, const std::vector<std::string>& locations);
    // The tags of the file at location, for "Tags for File"; it becomes the
    // file whose tags a tag change reads again.
    std::vector<std::string> tagsOfFile(const std::string& location);

    // ---- Tag edits ------------------------------------------------------------
    // Each edit runs in one transaction, is kept in tagUndo as the change to
    // take back, and reads the lists again; false with the reason alerted
    // (and on the console) when nothing changed, or when the user said no.
    // Takes the tags off the files at locations.
    bool removeTags(const std::vector<std::string>& tags, const std::vector<std::string>& locations);
    // Renames tag to typed (trimmed); a name another tag has merges the two
    // once the user agrees, or at once when merge is given (a command that
    // asked for it). The selection keeps the tag's place.
    bool renameTag(const std::string& tag, const std::string& typed, bool merge = false);
    // Deletes the tag from every file once the user agrees (unless ask is false).
    bool deleteTag(const std::string& tag, bool ask = true);
    // Takes the last change back; what could not be restored is alerted.
    bool undoTagChange();
    // The tags the files at locations carry, with how many of them carry each;
    // nothing without a file (alerted) or when the catalogue did not answer.
    std::optional<std::vector<TagCount>> tagCountsOf(const std::vector<std::string>& locations);
    // Tags, files (under the selected tags when there are any) and the chosen
    // file's tags read again, in the lists' order.
    void readListsAfterTagChange();
    // What Properties shows at once.
    FileProperties propertiesOf(const FileEntry& entry);

    // Makes the desktop's thumbnail of every catalogued file that has none
    // (list.allFiles, as last read), one after another; keepGoing is asked
    // between files, and a stopped run leaves no picture half written.
    ThumbnailRun makeMissingThumbnails(const std::function<bool()>& keepGoing);

    // ---- Check Library ------------------------------------------------------
    // Checks every catalogued file; nothing (alerted) without a catalogue or
    // when its files cannot be read. Reports on the console as the window's
    // check always has.
    std::optional<LibraryCheck> checkCatalogue();
    // Removes the files from the catalogue and reads both lists again; false
    // (the reason alerted) when nothing was removed.
    bool removeFiles(const std::vector<long long>& fileUIDs);

    // ---- Find Duplicates ------------------------------------------------------
    // The groups of catalogued files with the same content, from the
    // fingerprints made so far; nothing (alerted) without a catalogue or when
    // its files cannot be read.
    std::optional<DuplicateSearch> findDuplicates();

    // The tag names of the catalogue, in the list's order; nothing when it did not answer.
    std::optional<std::vector<std::u16string>> readTags();

private:
    // Every catalogued file with its key, for a command doing what `doing`
    // says; nothing (alerted, with what was not `done`) without a catalogue
    // or when they cannot be read.
    std::optional<std::vector<CataloguedFile>> cataloguedFilesFor(const std::string& doing, const std::string& done);
    // The selected tags' files, by list.tagMatch and in the list's order, into files.
    void readTaggedFiles(std::vector<FileEntry>& files);
    // Every file into list.allFiles, in the list's order.
    void readAllFiles();
    // Records a change that landed, or alerts why the edit failed.
    bool keepTagChange(int result, TagChange change, std::string what);
};

// The one session of the program.
Session& session();

// True when loweredPattern occurs in name with ASCII letters of name folded
// to lower case; other bytes must match exactly. An empty pattern matches.
bool nameContainsFolded(const std::string& name, const std::string& loweredPattern);

#ifndef DRAVENMOSS_WITHOUT_SERVER_STORE
// True when a server's connection text carries a password (a password=
// value, a URI's user:password@).
bool conninfoHoldsPassword(const std::string& conninfo);
#endif

// Texts every front end says alike.
extern const char* const kNoTagEntered;
extern const char* const kNoFileChosen;
extern const char* const kNoFileToUntag;
