// The catalogue's operations as the program uses them: batch planning over a
// store (SQLite unless another is given). Results are CatalogueResult values
// (catalogue/CatalogueStore.h says what they mean).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/BatchPlan.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ModelExtensions.h"
#include "core/FileEntry.h"
#include "platform/Platform.h"

class DatabaseCalls {
public:
    // Over a new SqliteStore without a connection.
    DatabaseCalls();
    explicit DatabaseCalls(std::unique_ptr<CatalogueStore> store);
    virtual ~DatabaseCalls();
    DatabaseCalls(const DatabaseCalls&) = delete;
    DatabaseCalls& operator=(const DatabaseCalls&) = delete;

    // The store every operation goes to; never null.
    CatalogueStore& store() { return *catalogue; }
    // Makes another store (opened or not) the one in use; the one before is
    // closed with it.
    void useStore(std::unique_ptr<CatalogueStore> store);

    // ---- Connection ---------------------------------------------------------
    // Opens an existing catalogue; 0 on success, 1 on failure. The file is
    // opened on a connection of its own and must hold the three tables with
    // their columns; only then does it replace the connection in use, which a
    // failure leaves as it was (and the file untouched).
    int openConnection(const char* path);
    // Opens the file (created when missing), reports and creates the three
    // tables, then replaces the connection in use; 0 or 1, as openConnection.
    int openDatabase(const char* path);
    // Closes the connection, if one is open.
    void closeConnection();
    // Why the last open failed, in words for the user; empty after a success.
    const std::string& lastOpenFailure() const { return catalogue->lastOpenFailure(); }
    // How long a statement waits for another program's lock before it fails;
    // applies to the open connection and to every later one.
    void setBusyTimeout(int milliseconds);

    // ---- Import -------------------------------------------------------------
    // The plan for the model files of foundPaths that the catalogue does not
    // hold yet, read from the store (a plan whose catalogueRead is false when
    // the stored locations or tags cannot be read whole: reported).
    BatchPlan registerFoundFiles(std::vector<std::u16string> foundPaths);
    // Files, folder tags and links of the plan, in one transaction: 0 when all
    // of it is stored (or there was nothing to store), 1 when nothing of it is
    // (lastWriteFailure says why). A plan not stored is simply dropped.
    int processPendingFiles(const BatchPlan& plan);
    // registerFoundFiles, then processPendingFiles of its plan.
    int importFiles(std::vector<std::u16string> foundPaths);
    // Called now and then while a statement runs (every few thousand engine
    // steps) on the open connection, so a long write can keep a window
    // answered; true from it interrupts the statement, which then fails (a
    // write so failed stores nothing). An empty hook stops the calls. It must
    // not use this catalogue.
    void whileBusy(std::function<bool()> hook);
    // How an import waits for another desktop's import of the same catalogue
    // (CatalogueStore::setImportWait); a front end without a window keeps the
    // default limit or sets its own.
    void setImportWait(ImportWait wait);

    // ---- Add Tags -----------------------------------------------------------
    // Links the comma-separated tags of tagText (white space trimmed from each)
    // to every file, all in one transaction; 0 on success. Non-zero, with
    // nothing stored, when no tag is given, no chosen file is catalogued, or a
    // statement fails (1 or the engine's result code).
    int addTagsToFiles(std::u16string tagText, std::vector<std::u16string> filePaths);
    // The same, with the rows and links it added recorded for undoTagChange.
    int addTagsToFiles(const std::u16string& tagText, const std::vector<std::u16string>& filePaths, TagChange& change);
    // FileUID of the file catalogued at filePath (the last row's, if several);
    // empty when there is none or the look-up failed (both reported).
    std::u16string getFileUID(std::u16string filePath);

    // ---- Queries ------------------------------------------------------------
    // Each returns its rows in the engine's order, or an empty list after a
    // reported failure; a failure leaves the connection open.
    std::vector<std::u16string> getAllTags();
    std::vector<FileEntry> getAllFiles();
    // getAllFiles into files, reusing its entries' strings.
    void readAllFiles(std::vector<FileEntry>& files);
    // Files that carry at least one of the tags, each once.
    std::vector<FileEntry> getFilesByTags(std::vector<std::string> tagNames);
    // getFilesByTags into files, reusing its entries' strings.
    void readFilesByTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files);
    // The statement getFilesByTags runs for that many names on the file store.
    static std::string filesByTagsSql(std::size_t names);
    // Tags of the file catalogued at fileLocation.
    std::vector<std::string> getTagsForFile(std::string fileLocation);
    // TagUIDs of the stored tags named in the list, each once.
    std::vector<std::u16string> getTagUIDsForNames(std::vector<std::string> tagNames);

    // ---- Library check --------------------------------------------------------
    // Every Files row with its FileUID, in the engine's order; empty (reported)
    // when Files cannot be read whole.
    std::optional<std::vector<CataloguedFile>> getCataloguedFiles();
    // Deletes the Files rows with these FileUIDs and their links in one
    // transaction, leaving every tag: 0 when all of it landed, 1 when nothing
    // did (lastWriteFailure says why). The only operation that deletes rows.
    int removeFiles(const std::vector<long long>& fileUIDs);

    // ---- Tag edits ------------------------------------------------------------
    // Each one transaction, as CatalogueStore says; change receives what it
    // added and removed, for undoTagChange.
    int removeTagsFromFiles(const std::vector<std::string>& tagNames, const std::vector<std::string>& fileLocations,
                            TagChange& change);
    int renameTag(const std::string& from, const std::string& to, TagChange& change);
    int mergeTag(const std::string& from, const std::string& into, TagChange& change);
    int deleteTag(const std::string& name, TagChange& change);
    int undoTagChange(const TagChange& change, UndoShortfall& shortfall);
    std::vector<TagCount> tagCountsOfFiles(const std::vector<std::string>& fileLocations);
    // How many files carry the tag; -1 when none is named so (or the reading failed).
    long long filesCarryingTag(const std::string& name);
    // Files that carry every one of the tags, each once.
    std::vector<FileEntry> getFilesByAllTags(const std::vector<std::string>& tagNames);
    void readFilesByAllTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files);

    // ---- Failures for the window ----------------------------------------------
    // Why the last write (an import batch, Add Tags, a removal) failed, in
    // words for the user; empty when it landed.
    const std::string& lastWriteFailure() const { return catalogue->lastWriteFailure(); }
    // True when the last list query failed (CatalogueStore::lastReadFailed).
    bool lastReadFailed() const { return catalogue->lastReadFailed(); }

    // How catalogued paths are spelled (prefix and separator); the platform's
    // form unless a caller (a test, say) sets another.
    platform::PathForm pathForm = platform::nativePathForm();
    // Whether an import tags its files only with the chosen folder and those
    // below it ([Library] folder_tags = chosen) instead of every folder from the root.
    bool folderTagsFromChosen = false;

private:
    std::unique_ptr<CatalogueStore> catalogue;
};
