// What a catalogue store does: the connection, the readings batch planning
// needs, the lists' queries and the writes, each write in one transaction.
// DatabaseCalls plans and reports over one store; SqliteStore is the file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/BatchPlan.h"
#include "catalogue/TagChange.h"
#include "core/FileEntry.h"
#include "core/Fingerprint.h"

// The int every catalogue operation of this folder returns (the store's and
// DatabaseCalls'), where it returns one:
//   kCatalogueDone (0): the operation did all of its work; a write landed
//     whole (or had nothing to store);
//   anything else: it failed and a write stored nothing of itself. Usually
//     kCatalogueFailed; Add Tags may give the engine's own result code instead.
// After a failed open, lastOpenFailure() says why; after a failed write,
// lastWriteFailure(); both in words for the user. Queries return their rows,
// and an empty list (or nullopt) after a failure they reported on the console.
enum CatalogueResult : int {
    kCatalogueDone = 0,
    kCatalogueFailed = 1,
};

// One Files row as the library check needs it: its key beside what is listed.
struct CataloguedFile {
    long long fileUID = 0;
    FileEntry entry;
};

// A catalogued file found at another place: its row takes the new name and
// location (keeping its FileUID), gains links to the tags named addTags
// (made when missing) and loses those to the tags named dropTags: the
// folders of the new place the old one lacks, and the other way round.
struct CatalogueMove {
    long long fileUID = 0;
    std::u16string oldLocation;
    std::u16string newName;
    std::u16string newLocation;
    std::vector<std::u16string> addTags;
    std::vector<std::u16string> dropTags;
};

// How an import waits for another desktop's import of the same catalogue to
// end its write (a server stores one import at a time; the file's writes wait
// through the busy timeout instead). A lock held by anything else still fails
// after the busy timeout.
struct ImportWait {
    // The longest wait without a window: ten minutes, then the import fails
    // and says why.
    static constexpr int kWithoutWindowMs = 10 * 60 * 1000;
    // How long to wait at most; negative: for as long as the busy hook lets
    // it (a window whose "Cancel" stops the wait).
    int limitMs = kWithoutWindowMs;
    // Told true when the import starts to wait, false when the wait is over.
    std::function<void(bool waiting)> waiting;
};

class CatalogueStore {
public:
    virtual ~CatalogueStore() = default;

    // ---- Connection ---------------------------------------------------------
    // Opens the existing catalogue `where` names (a file path for the file
    // store, a connection text for a server) on a connection of its own and
    // checks that it is one; only then does it replace the connection in use.
    // A failure leaves the connection in use and the catalogue as they were.
    virtual int openExisting(const std::string& where) = 0;
    // Opens `where`, creating it when missing, with the three tables reported
    // and created as needed; then replaces the connection in use. As above.
    virtual int openOrCreate(const std::string& where) = 0;
    // Closes the connection in use, if any; every later call then fails as a
    // call without a connection does (reported), until an open succeeds.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Why the last open failed, in words for the user; empty after a success.
    virtual const std::string& lastOpenFailure() const = 0;

    // How long a statement waits for another writer's lock before it fails;
    // for the connection in use and every later one.
    virtual void setBusyTimeout(int milliseconds) = 0;
    // Called now and then while a statement runs, so a long write can keep a
    // window answered; true from it interrupts the statement, which then fails
    // (a write so interrupted stores nothing). An empty hook stops the calls.
    // The hook must not use this store.
    virtual void whileBusy(std::function<bool()> hook) = 0;
    // How the next imports wait for another desktop's import; a store whose
    // imports never wait for one another ignores it.
    virtual void setImportWait(ImportWait) {}

    // ---- What planning reads ------------------------------------------------
    // Every stored location (UTF-8), one call of onRow each, in no promised
    // order; the view lives for that call only. False, reported on the console
    // as failurePrefix + the engine's text, when the table cannot be read
    // whole: a reading cut short must never be taken for the whole catalogue.
    virtual bool readLocations(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) = 0;
    // Every stored tag name (UTF-8; a NULL name is skipped), as above.
    virtual bool readTagNames(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) = 0;
    // Every stored link as (FileUID, TagUID), as above.
    virtual bool readLinks(const std::function<void(long long, long long)>& onRow, const char* failurePrefix) = 0;
    // A mark that differs from an earlier one when another connection has
    // committed to the catalogue since (the file's data version); nullopt when
    // the store cannot tell. Only compared, never interpreted.
    virtual std::optional<long long> changeMark() = 0;

    // ---- Writes -------------------------------------------------------------
    // Stores the plan's files, its new tags and its links in one transaction:
    // all of it lands, or nothing does (lastWriteFailure says why). A plan
    // made on a reading that failed (catalogueRead false) stores nothing and
    // fails. Another writer may have stored some of the plan's files or tags
    // since the plan was read; they are then not stored twice: a store either
    // checks the plan again inside its transaction when changeMark moved (the
    // file store), or lets the server skip rows that exist (INSERT ... ON
    // CONFLICT DO NOTHING); either way each location and each name stays once
    // and each link is made once. An empty plan needs no write lock and
    // succeeds. The console lines of each step come after the outcome is
    // known, and a success line only for a write that landed.
    virtual int writeBatch(const BatchPlan& plan) = 0;
    // Add Tags' save: registers the typed names the catalogue lacks and links
    // each of them to every chosen file that is catalogued (a link that exists
    // is kept, not an error), in one transaction. Fails, storing nothing, when
    // typed is empty, no chosen file is catalogued, or a statement fails.
    virtual int addTags(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths) = 0;
    // Deletes these files and their links in one transaction, leaving every
    // tag; the only write that deletes rows.
    virtual int removeFiles(const std::vector<long long>& fileUIDs) = 0;
    // Why the last write failed, in words for the user; empty when it landed.
    virtual const std::string& lastWriteFailure() const = 0;

    // ---- Fingerprints -------------------------------------------------------
    // A table of their own beside the three, keyed by FileUID, that an open
    // gives the catalogue when the connection may write (made once, kept by
    // every later open). True when the connection in use keeps fingerprints:
    // the table is there and may be written. Without it they live in memory
    // only (FingerprintBook), and nothing here is called.
    virtual bool keepsFingerprints() const = 0;
    // Every stored fingerprint with its FileUID; false (reported on the
    // console) when they cannot be read whole.
    virtual bool readFingerprints(const std::function<void(long long, const Fingerprint&)>& onRow) = 0;
    // Stores these fingerprints (a file's earlier one replaced) in one
    // transaction, quietly: no console line when it lands.
    virtual int storeFingerprints(const std::vector<std::pair<long long, Fingerprint>>& fingerprints) = 0;

    // ---- Moves ---------------------------------------------------------------
    // Moves these rows in one transaction (all land or none), every other
    // link of a file kept; "Moved: OLD -> NEW" for each once they landed.
    virtual int moveFiles(const std::vector<CatalogueMove>& moves) = 0;
    // ---- Tag edits: each one transaction; change receives the rows it added
    // and removed (undoTagChange takes them back). A tag is named exactly, as
    // stored; a file by its location. Nothing is stored after a failure, and
    // change is then left empty.
    // Unlinks the named tags from the files at these locations; the tag rows stay.
    virtual int removeTagsFromFiles(const std::vector<std::string>& tagNames,
                                    const std::vector<std::string>& fileLocations, TagChange& change) = 0;
    // Gives the tag `from` the name `to`; refused when no tag is named from or
    // one is named to already (that is a merge).
    virtual int renameTag(const std::string& from, const std::string& to, TagChange& change) = 0;
    // Moves every link of `from` to the tag `into` (a file carrying both keeps
    // one link), then deletes the tag row of from.
    virtual int mergeTag(const std::string& from, const std::string& into, TagChange& change) = 0;
    // Deletes the tag's links and its row.
    virtual int deleteTag(const std::string& name, TagChange& change) = 0;
    // addTags, with the tag rows and links it added recorded for an undo;
    // no other program writes between the readings and the save.
    virtual int addTagsRecorded(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths,
                                TagChange& change) = 0;
    // Puts back what change removed and takes away what it added, in one
    // transaction, leaving every row another program changed since as it is:
    // shortfall counts what could not be restored. Fails (nothing changed)
    // only when the transaction cannot run or land.
    virtual int undoTagChange(const TagChange& change, UndoShortfall& shortfall) = 0;
    // The tags the files at these locations carry, with how many of them
    // carry each, in tag key order; empty after a reported failure.
    virtual std::vector<TagCount> tagCountsOfFiles(const std::vector<std::string>& fileLocations) = 0;
    // How many files carry the tag; -1 when no tag has that name or the
    // reading failed (reported).
    virtual long long filesCarryingTag(const std::string& name) = 0;
    // Files carrying every one of the named tags, each once, in key order;
    // none when a name is not stored. Into files as readFilesByTags.
    virtual void readFilesByAllTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) = 0;

    // ---- The lists' queries -------------------------------------------------
    // Each returns its rows in the store's order (the file's: its row order),
    // or an empty list after a reported failure; a failure leaves the
    // connection open. Text compares exactly (case and every byte).
    virtual std::vector<std::u16string> getAllTags() = 0;
    // Every file into files, reusing the strings of its entries.
    virtual void readAllFiles(std::vector<FileEntry>& files) = 0;
    // Files carrying at least one of the named tags, each once, in key order;
    // into files as above.
    virtual void readFilesByTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) = 0;
    // Tag names of the file catalogued at fileLocation.
    virtual std::vector<std::string> getTagsForFile(const std::string& fileLocation) = 0;
    // Keys (decimal text) of the stored tags named, each once, in key order.
    virtual std::vector<std::u16string> getTagUIDsForNames(const std::vector<std::string>& tagNames) = 0;
    // Key (decimal text) of the file catalogued at filePath, the last row's if
    // several; empty when there is none or the look-up failed (both reported).
    virtual std::u16string getFileUID(const std::u16string& filePath) = 0;
    // Every Files row with its key, for the library check; nullopt (reported)
    // when Files cannot be read whole.
    virtual std::optional<std::vector<CataloguedFile>> getCataloguedFiles() = 0;
    // True when the last of the queries above failed (reported), so a window
    // can keep showing what it showed instead of an empty list. A store that
    // reports its failures only on the console answers false.
    virtual bool lastReadFailed() const { return false; }
};
