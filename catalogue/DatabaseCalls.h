// The catalogue store: one SQLite connection and the working lists of an import.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/FileEntry.h"
#include "platform/Platform.h"

struct sqlite3;

class DatabaseCalls {
public:
    DatabaseCalls();
    virtual ~DatabaseCalls();
    DatabaseCalls(const DatabaseCalls&) = delete;
    DatabaseCalls& operator=(const DatabaseCalls&) = delete;

    // ---- Connection ---------------------------------------------------------
    // Opens the file (created when missing); 0 on success, 1 on failure.
    int openConnection(const char* path);
    // openConnection, then reports and creates the three tables; 0 or 1.
    int openDatabase(const char* path);
    // Closes the connection, if one is open.
    void closeConnection();

    // ---- Import -------------------------------------------------------------
    // Keeps as pendingPaths the model files of foundPaths not catalogued yet.
    void registerFoundFiles(std::vector<std::u16string> foundPaths);
    // Files, folder tags and links of the pending batch; always 0.
    int processPendingFiles();
    bool insertFiles();                 // true on failure
    bool insertTags();                  // true on failure
    bool insertFileTagIntersections();  // true on failure

    // ---- Add Tags -----------------------------------------------------------
    // Links the comma-separated tags of tagText to every file; 0 on success.
    int addTagsToFiles(std::u16string tagText, std::vector<std::u16string> filePaths);
    std::vector<std::u16string> getTagUIDs();  // TagUIDs of pendingTags
    std::u16string getFileUID(std::u16string filePath);

    // ---- Queries ------------------------------------------------------------
    std::vector<std::u16string> getAllTags();
    std::vector<FileEntry> getAllFiles();
    // Files that carry at least one of the tags, each once.
    std::vector<FileEntry> getFilesByTags(std::vector<std::string> tagNames);
    // Tags of the file catalogued at fileLocation.
    std::vector<std::string> getTagsForFile(std::string fileLocation);
    std::vector<std::u16string> getTagUIDsForNames(std::vector<std::string> tagNames);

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
    std::string writeFailure;
};
