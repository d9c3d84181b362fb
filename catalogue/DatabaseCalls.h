// The catalogue store: one SQLite connection and the working lists of an import.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/FileEntry.h"
#include "platform/Platform.h"

struct sqlite3;
class WriteScope;

// One Files row as the library check needs it: its key beside what is listed.
struct CataloguedFile {
    long long fileUID = 0;
    FileEntry entry;
};

class DatabaseCalls {
public:
    DatabaseCalls();
    virtual ~DatabaseCalls();
    DatabaseCalls(const DatabaseCalls&) = delete;
    DatabaseCalls& operator=(const DatabaseCalls&) = delete;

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
    const std::string& lastOpenFailure() const { return openFailure; }
    // How long a statement waits for another program's lock before it fails;
    // applies to the open connection and to every later one.
    void setBusyTimeout(int milliseconds);

    // ---- Import -------------------------------------------------------------
    // Keeps as pendingPaths the model files of foundPaths not catalogued yet
    // (all of them when the stored locations cannot be read: reported).
    void registerFoundFiles(std::vector<std::u16string> foundPaths);
    // Files, folder tags and links of the pending batch, in one transaction:
    // 0 when all of it is stored (or there was nothing to store), 1 when
    // nothing of it is (lastWriteFailure says why).
    int processPendingFiles();
    // Forgets the pending batch without storing anything of it.
    void discardPendingFiles();
    // Called now and then while a statement runs (every few thousand engine
    // steps) on the open connection, so a long write can keep a window
    // answered; true from it interrupts the statement, which then fails (a
    // write so failed stores nothing). An empty hook stops the calls. It must
    // not use this catalogue.
    void whileBusy(std::function<bool()> hook);
    // The three steps of a batch, each inside the write processPendingFiles
    // holds: true when a statement of the step failed (reported, and kept for
    // lastWriteFailure), false when its rows are stored or it had none to store.
    bool insertFiles();                 // pendingFiles into Files
    bool insertTags();                  // the names of pendingTags that Tags lacks
    bool insertFileTagIntersections();  // each pendingPaths file to its folder tags

    // ---- Add Tags -----------------------------------------------------------
    // Links the comma-separated tags of tagText (white space trimmed from each)
    // to every file, all in one transaction; 0 on success. Non-zero, with
    // nothing stored, when no tag is given, no chosen file is catalogued, or a
    // statement fails (1 or the engine's result code).
    int addTagsToFiles(std::u16string tagText, std::vector<std::u16string> filePaths);
    // TagUIDs of the stored tags named in pendingTags, each once; empty after
    // a reported failure.
    std::vector<std::u16string> getTagUIDs();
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
    // The statement getFilesByTags runs for that many names.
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

    // ---- Failures for the window ----------------------------------------------
    // Why the last write (an import batch or Add Tags) failed, in words for the
    // user; empty when it landed.
    const std::string& lastWriteFailure() const { return writeFailure; }

    // How catalogued paths are spelled (prefix and separator); the platform's
    // form unless a caller (a test, say) sets another.
    platform::PathForm pathForm = platform::nativePathForm();

    sqlite3* db = nullptr;
    std::vector<std::u16string> pendingPaths;
    std::vector<std::pair<std::u16string, std::u16string>> pendingFiles;  // (file name, full path)
    std::vector<std::u16string> pendingTags;

private:
    // A line for the standard output; inside a write it is held until the
    // outcome is known, and a success claim is dropped when the write fails.
    enum class Line { Note, Landed };  // Landed: a claim that the write was stored
    void writeOut(const std::string& line, Line kind = Line::Note);
    void writeWideOut(const std::u16string& line);
    // Reports a failed statement of a write (prefix + engine text) and keeps
    // the first such failure of the write for the words of lastWriteFailure.
    void reportWriteError(const char* prefix);
    // Opens path on a connection of its own with the busy timeout set (and
    // the file created when missing, if create); null (reported) on failure.
    sqlite3* openCandidate(const char* path, bool create);
    // Makes the candidate the connection in use, closing the one before.
    void replaceConnection(sqlite3* candidate);
    // The statements of addTagsToFiles inside its write; 0 or a failure code.
    int linkTypedTags(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths,
                      WriteScope& write);
    // The three steps of processPendingFiles inside its write.
    void storePendingBatch(WriteScope& write);
    // Each pendingPaths file's name into pendingFiles, the batch's distinct
    // folder names into pendingTags.
    void planPendingBatch();
    // Removes from paths those Files holds already; false (reported with the
    // prefix, paths unchanged) when the stored locations cannot be read whole.
    bool dropCatalogued(std::vector<std::u16string>& paths, const char* failurePrefix);
    // The catalogue's data version when registerFoundFiles read it whole: if
    // another connection has written since, the batch is checked again inside
    // its write, so two imports of one folder never store a file twice.
    std::optional<long long> registeredVersion;

    // One write (an import batch, an Add Tags save) from its start to its end.
    friend class WriteScope;

    struct HeldLine {
        std::string narrow;   // UTF-8, for the narrow stream
        std::u16string wide;  // for the wide stream, when isWide
        bool isWide;
        Line kind;
    };
    std::function<bool()> busyHook;
    bool holdingOutput = false;
    std::vector<HeldLine> heldOutput;
    bool writeFailed = false;
    int writeFailureCode = 0;      // the engine's extended result code of that failure
    std::string writeFailureText;  // and its text
    int busyTimeoutMs = 5000;
    std::string writeFailure;
    std::string openFailure;
};

// True for the files an import catalogues: names ending in one of
// modelExtensions() (".stl" and ".obj" unless set otherwise), in any letter case.
bool isModelFile(const std::u16string& path);

// The extensions an import catalogues, each as ".ext" in lower case.
std::vector<std::u16string> defaultModelExtensions();
const std::vector<std::u16string>& modelExtensions();
// Chosen once at start-up, before any import runs.
void setModelExtensions(std::vector<std::u16string> extensions);
// The extensions a blank-separated list names ("stl obj 3mf", any case, a
// leading dot allowed). A piece with other characters is reported and left
// out; a list with nothing usable is reported and gives the default.
std::vector<std::u16string> modelExtensionsFrom(const std::string& list);
