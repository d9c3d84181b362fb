// The catalogue on a PostgreSQL server: the same three tables as the file
// (and a marker saying this program made them), shared by several desktops
// at once. The server keeps locations, tag names (of any length) and links
// unique; every write is one transaction whose inserts skip rows
// another desktop stored first (INSERT ... ON CONFLICT DO NOTHING), run again
// when the server reports a serialization failure or a deadlock. So two
// imports of one tree at one moment store each file once, and nothing is
// reported as stored that is not.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/CatalogueStore.h"
#include "catalogue/WriteReport.h"

struct pg_conn;
struct pg_result;
struct PgResultDeleter;

class PgStore : public CatalogueStore {
public:
    PgStore();
    ~PgStore() override;
    PgStore(const PgStore&) = delete;
    PgStore& operator=(const PgStore&) = delete;

    // The password the next open uses, beside what its connection text
    // names (libpq's password file still answers when both are empty). It
    // stays in memory with that connection only (for its reconnects) and is
    // never written to disk, a log or the console.
    void setPassword(std::string password);

    // ---- Connection: `where` is a libpq URI or key=value text ---------------
    // Connects and checks that the database holds a catalogue this program
    // made (catalogue/PgCatalogueSchema.h: its marker, or exactly the tables
    // an earlier program made, upgraded when the role may); a database
    // without the tables is refused (openExisting) or given them when the
    // role may create them (openOrCreate). Anything else is refused, and left
    // untouched, by both.
    int openExisting(const std::string& where) override;
    int openOrCreate(const std::string& where) override;
    void close() override;
    bool isOpen() const override;
    const std::string& lastOpenFailure() const override { return openFailure; }
    // Whether the last open failed because the server wants a password that
    // neither it nor libpq's password file gave.
    bool lastOpenWantedPassword() const { return wantedPassword; }
    // The server's lock_timeout: how long a write waits for a row another
    // desktop's open write holds.
    void setBusyTimeout(int milliseconds) override;
    // Polled every few milliseconds while the server works; true cancels the
    // statement on the server, and the write stores nothing.
    void whileBusy(std::function<bool()> hook) override;
    // Imports of one catalogue store one at a time (kImportLockKey): the
    // second waits for the first's write as this says, then skips what it
    // stored.
    void setImportWait(ImportWait wait) override;
    // The advisory lock an import holds while it writes.
    static constexpr long long kImportLockKey = 7305274914;

    // Called with words for the user when a read fails (the server refused
    // it, or cannot be reached even on a new connection), so the window can
    // say so: once, until a read succeeds again. The console has a line for
    // every failure.
    void onReadFailure(std::function<void(const std::string& words)> hook);

    // True when the connection is outside any transaction (as every write
    // leaves it, landed or not).
    bool idle() const;

    // "dbname@host" as the connection names them, for the name box; empty
    // without a connection.
    std::string displayName() const;

    // ---- What planning reads ------------------------------------------------
    bool readLocations(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) override;
    bool readTagNames(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) override;
    bool readLinks(const std::function<void(long long, long long)>& onRow, const char* failurePrefix) override;
    // The server decides duplicates inside the write, so no mark is needed.
    std::optional<long long> changeMark() override { return std::nullopt; }

    // ---- Writes -------------------------------------------------------------
    int writeBatch(const BatchPlan& plan) override;
    int addTags(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths) override;
    int removeFiles(const std::vector<long long>& fileUIDs) override;
    const std::string& lastWriteFailure() const override { return report.failure(); }

    // ---- Fingerprints: the table FileFingerprints, made at an open when the
    // role may create it (IF NOT EXISTS), its rows going with their file.
    bool keepsFingerprints() const override { return fingerprintsKept; }
    bool readFingerprints(const std::function<void(long long, const Fingerprint&)>& onRow) override;
    int storeFingerprints(const std::vector<std::pair<long long, Fingerprint>>& fingerprints) override;
    int moveFiles(const std::vector<CatalogueMove>& moves) override;
    // Tag edits (PgTagEdits.cpp).
    int removeTagsFromFiles(const std::vector<std::string>& tagNames, const std::vector<std::string>& fileLocations,
                            TagChange& change) override;
    int renameTag(const std::string& from, const std::string& to, TagChange& change) override;
    int mergeTag(const std::string& from, const std::string& into, TagChange& change) override;
    int deleteTag(const std::string& name, TagChange& change) override;
    int addTagsRecorded(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths,
                        TagChange& change) override;
    int undoTagChange(const TagChange& change, UndoShortfall& shortfall) override;
    std::vector<TagCount> tagCountsOfFiles(const std::vector<std::string>& fileLocations) override;
    long long filesCarryingTag(const std::string& name) override;
    void readFilesByAllTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) override;

    // ---- The lists' queries: rows in key order, as the file gives them. A
    // read the server does not answer leaves the list given to fill as it
    // was, so the window keeps showing what it showed.
    std::vector<std::u16string> getAllTags() override;
    void readAllFiles(std::vector<FileEntry>& files) override;
    void readFilesByTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) override;
    std::vector<std::string> getTagsForFile(const std::string& fileLocation) override;
    std::vector<std::u16string> getTagUIDsForNames(const std::vector<std::string>& tagNames) override;
    std::u16string getFileUID(const std::u16string& filePath) override;
    std::optional<std::vector<CataloguedFile>> getCataloguedFiles() override;
    bool lastReadFailed() const override { return readFailed; }

private:
    using Result = std::unique_ptr<pg_result, PgResultDeleter>;

    // Opens `where` on a connection of its own and, when it is a catalogue
    // (made one if create), makes it the connection in use.
    int open(const std::string& where, bool create);
    // The tables checked on the candidate and, when missing and create, made;
    // false with the reason in failure.
    bool prepareCatalogue(pg_conn* candidate, bool create, std::string& failure);
    // Settings every session needs again after a reconnect.
    void configureSession();
    // Reconnects a connection the server or the network dropped; false (the
    // reason kept) when the server still cannot be reached.
    bool ensureConnected();
    // One statement on the connection in use, the busy hook polled while it runs.
    Result execute(const char* sql, const std::vector<std::string>& parameters);
    // A read's rows, or null after a failure reported as prefix + text.
    Result read(const char* prefix, const char* sql, const std::vector<std::string>& parameters = {});
    // One statement of a write; false (its text and SQLSTATE kept) on failure;
    // the rows it changed added to *changed when given.
    bool write(const char* sql, const std::vector<std::string>& parameters, long long* changed = nullptr);
    // Runs step inside one transaction, again after a serialization failure
    // or a deadlock (a few times); true when it landed, else false with the
    // failure in report. lostWork says what a failure cost. step returns
    // false after a failed statement, or with refusal set for a failure of
    // the input.
    bool inTransaction(const char* lostWork, const std::function<bool(std::string& refusal)>& step);
    // A statement of a write whose rows are wanted (RETURNING); null (its
    // text and SQLSTATE kept) on failure.
    Result writeRows(const char* sql, const std::vector<std::string>& parameters);
    // The tag edit step runs in one transaction that removals of files and
    // other edits wait for; 0 or 1, change emptied on failure.
    int editTags(TagChange& change, const char* lostWork, const std::function<bool(std::string& refusal)>& step);
    // Waits, inside the import's transaction, until no other import of the
    // catalogue writes; false after a failed statement, or with refusal set
    // when the wait ran out.
    bool takeImportLock(std::string& refusal);
    // Ends the write: its held lines, and on failure its words; 0 or 1.
    int finishWrite();
    // Words for the kept failure of a write.
    std::string failureWords(const char* lostWork) const;
    // Keeps a failure's text (on one line, its secrets hidden) and SQLSTATE.
    void keepError(const std::string& text, const std::string& state = "");
    // Makes the fingerprint table on the candidate when it is missing and
    // the role may; whether the role may then write it.
    static bool prepareFingerprints(pg_conn* candidate);

    pg_conn* conn = nullptr;
    std::string conninfo;  // of the connection in use, to hide its secrets in texts
    std::string password;  // ditto; libpq keeps its own copy for reconnects
    std::string nextPassword;
    std::function<bool()> busyHook;
    std::function<void(const std::string&)> readFailureHook;
    int lockTimeoutMs = 5000;
    ImportWait importWait;
    std::string error;       // the last failure's text
    std::string errorState;  // and its SQLSTATE
    std::string openFailure;
    bool wantedPassword = false;
    WriteReport report;
    bool readFailed = false;
    bool failureShown = false;  // the read hook told of the present outage
    bool fingerprintsKept = false;
};
