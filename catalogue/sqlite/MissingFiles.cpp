// The library check's side of the file store: reading every file with its key,
// and removing the files that are gone.
#include <sqlite3.h>

#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/WriteScope.h"

std::optional<std::vector<CataloguedFile>> SqliteStore::getCataloguedFiles() {
    Statement statement;
    if (!statement.prepare(db, "SELECT FileUID, FileName, FileLocation FROM Files")) {
        reportDatabaseError(db, "Error preparing query for checkLibrary: ");
        return std::nullopt;
    }
    std::vector<CataloguedFile> files;
    int result = SQLITE_ROW;
    while ((result = statement.step()) == SQLITE_ROW)
        files.push_back({sqlite3_column_int64(statement.get(), 0), FileEntry{statement.text(1), statement.text(2)}});
    if (result != SQLITE_DONE) {
        reportDatabaseError(db, "Error reading files for checkLibrary: ");
        return std::nullopt;
    }
    return files;
}

int SqliteStore::removeFiles(const std::vector<long long>& fileUIDs) {
    WriteScope write(*this, "removeFiles", "no file was removed from the catalogue");
    if (!write.begin()) return write.finish();
    // Links first, so no link is ever left pointing at a removed file.
    // A file's fingerprint goes with it: a later file may take its key.
    const struct {
        const char* sql;
        const char* prefix;
        bool ofFingerprints;
    } steps[] = {
        {"DELETE FROM FileTagIntersection WHERE FileUID = ?;", "Failed to remove links (deleteFileLinks): ", false},
        {"DELETE FROM FileFingerprints WHERE FileUID = ?;",
         "Failed to remove fingerprints (deleteFingerprints): ", true},
        {"DELETE FROM Files WHERE FileUID = ?;", "Failed to remove files (deleteFiles): ", false},
    };
    for (const auto& step : steps) {
        if (step.ofFingerprints && !fingerprintsKept) continue;
        Statement statement;
        if (!statement.prepare(db, step.sql)) {
            reportWriteError(step.prefix);
            return write.finish();
        }
        for (const long long uid : fileUIDs) {
            sqlite3_bind_int64(statement.get(), 1, uid);
            if (statement.step() != SQLITE_DONE) {
                reportWriteError(step.prefix);
                return write.finish();
            }
            statement.reset();
        }
    }
    report.out(removedFilesLine(fileUIDs.size()), WriteReport::Line::Landed);
    return write.finish();
}
