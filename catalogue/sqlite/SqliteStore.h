// The catalogue as one SQLite file: the connection, the schema, and the
// statements of every reading, query and write.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/CatalogueStore.h"
#include "catalogue/WriteReport.h"

struct sqlite3;
class WriteScope;

class SqliteStore : public CatalogueStore {
public:
    SqliteStore();
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // `where` is the file's path, UTF-8, as the file chooser gives it.
    int openExisting(const std::string& where) override;
    int openOrCreate(const std::string& where) override;
    void close() override;
    bool isOpen() const override { return db != nullptr; }
    const std::string& lastOpenFailure() const override { return openFailure; }
    void setBusyTimeout(int milliseconds) override;
    void whileBusy(std::function<bool()> hook) override;

    bool readLocations(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) override;
    bool readTagNames(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) override;
    bool readLinks(const std::function<void(long long, long long)>& onRow, const char* failurePrefix) override;
    // The file's PRAGMA data_version plus the writes this store landed (both
    // only grow, so the sum moves whenever either does).
    std::optional<long long> changeMark() override;

    int writeBatch(const BatchPlan& plan) override;
    int addTags(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths) override;
    int removeFiles(const std::vector<long long>& fileUIDs) override;
    const std::string& lastWriteFailure() const override { return report.failure(); }

    bool keepsFingerprints() const override { return fingerprintsKept; }
    bool readFingerprints(const std::function<void(long long, const Fingerprint&)>& onRow) override;
    int storeFingerprints(const std::vector<std::pair<long long, Fingerprint>>& fingerprints) override;
    int moveFiles(const std::vector<CatalogueMove>& moves) override;
    // Tag edits (SqliteTagEdits.cpp).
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
    // The statement readFilesByAllTags runs for that many distinct names.
    static std::string filesByAllTagsSql(std::size_t names);

    std::vector<std::u16string> getAllTags() override;
    void readAllFiles(std::vector<FileEntry>& files) override;
    void readFilesByTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) override;
    std::vector<std::string> getTagsForFile(const std::string& fileLocation) override;
    std::vector<std::u16string> getTagUIDsForNames(const std::vector<std::string>& tagNames) override;
    std::u16string getFileUID(const std::u16string& filePath) override;
    std::optional<std::vector<CataloguedFile>> getCataloguedFiles() override;

    // The statement readFilesByTags runs for that many names.
    static std::string filesByTagsSql(std::size_t names);

    // The connection in use, null when none: for tests and benchmarks that
    // look at the file through the engine itself.
    sqlite3* handle() const { return db; }
    // Makes connection (opened elsewhere, or null) the one in use, closing the
    // one before, with this store's busy timeout and hook set on it (and the
    // fingerprint table made when missing and the file may be written).
    void adopt(sqlite3* connection);

private:
    // Opens path on a connection of its own with the busy timeout set (and
    // the file created when missing, if create); null (reported) on failure.
    sqlite3* openCandidate(const char* path, bool create);
    // Makes the fingerprint table on the connection in use when it is missing
    // and the file may be written; sets fingerprintsKept.
    void prepareFingerprints();
    // Reports a failed statement of a write (prefix + engine text) and keeps
    // the first such failure of the write for the words of lastWriteFailure.
    void reportWriteError(const char* prefix);

    // The steps of writeBatch inside its write, each true when a statement of
    // it failed (reported), false when its rows are stored or it had none.
    void storeBatch(const BatchPlan& plan, WriteScope& write);
    // newFileUIDs: the keys the files took, in their order; empty when the
    // engine did not hand them out in sequence (they are then looked up).
    bool insertFiles(const std::vector<PlannedFile>& files, std::vector<long long>& newFileUIDs);
    bool insertTags(const std::vector<std::u16string>& names);
    bool insertFileTagIntersections(const BatchPlan& plan, const std::vector<long long>& newFileUIDs);
    // TagUIDs of the stored tags named, each once; empty after a reported failure.
    std::vector<std::u16string> getTagUIDs(const std::vector<std::u16string>& names);
    // The statements of addTags inside its write; 0 or a failure code.
    int linkTypedTags(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths,
                      WriteScope& write);

    // Deletes the tag named name, its links first moved to the tag named
    // *into when into is given (a merge); the work of mergeTag and deleteTag.
    int dropTag(const std::string& name, const std::string* into, TagChange& change);
    // The typed names' rows and their links to the files at locations; false (reported) when cut short.
    bool readTagSnapshot(const std::vector<std::string>& names, const std::vector<std::string>& locations,
                         TagSnapshot& snapshot);
    // Every Tags row (key, name) in key order, NULL names skipped; false (reported) when cut short.
    bool readTagRows(const std::function<void(long long, std::string_view)>& onRow);

    // One write from its start to its end.
    friend class WriteScope;

    sqlite3* db = nullptr;
    std::function<bool()> busyHook;
    int busyTimeoutMs = 5000;
    // Writes of this connection that landed: PRAGMA data_version does not
    // count them, and changeMark must move for them too.
    long long ownWrites = 0;
    WriteReport report;
    std::string openFailure;
    bool fingerprintsKept = false;
};
