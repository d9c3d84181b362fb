// The file store's fingerprints: their table, made when a writer opens the
// file, and its reading and writing.
#include <sqlite3.h>

#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/WriteScope.h"

namespace {

// The halves of a hash and the size are stored as the engine's signed
// 64-bit integers, bit for bit.
sqlite3_int64 asStored(std::uint64_t value) {
    // The value 2^64 - 1 is stored as -1, and fromStored casts -1 back to 2^64 - 1.
    return static_cast<sqlite3_int64>(value);
}

std::uint64_t fromStored(sqlite3_stmt* statement, int column) {
    return static_cast<std::uint64_t>(sqlite3_column_int64(statement, column));
}

}  // namespace

// Sets fingerprintsKept, which readFingerprints relies on. It starts false and turns true only
// once the table is found or created, so each early return leaves reading switched off.
void SqliteStore::prepareFingerprints() {
    fingerprintsKept = false;
    if (db == nullptr) return;
    // A file that may only be read is used as it is: no table, and no lock
    // asked for when the table is already there.
    if (sqlite3_db_readonly(db, "main") == 1) return;
    Statement exists;
    if (!exists.prepare(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'FileFingerprints'")) return;
    const int found = exists.step();
    if (found == SQLITE_ROW) {
        fingerprintsKept = true;
        return;
    }
    // Anything but SQLITE_DONE here means the look-up itself failed, which does not show that the
    // table is absent, so none is created.
    if (found != SQLITE_DONE) return;
    // FileUID as primary key allows one row per file, which the INSERT OR REPLACE in
    // storeFingerprints depends on.
    fingerprintsKept = sqlite3_exec(db,
                                    "CREATE TABLE IF NOT EXISTS FileFingerprints (FileUID INTEGER PRIMARY KEY, "
                                    "Size INTEGER NOT NULL, ModifiedNs INTEGER NOT NULL, SampleHigh INTEGER NOT NULL, "
                                    "SampleLow INTEGER NOT NULL)",
                                    nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Without a kept table this succeeds and calls onRow for no row. After a false return, onRow may
// already have received some rows, so what it gathered can be partial.
bool SqliteStore::readFingerprints(const std::function<void(long long, const Fingerprint&)>& onRow) {
    if (!fingerprintsKept) return true;
    Statement statement;
    if (!statement.prepare(db, "SELECT FileUID, Size, ModifiedNs, SampleHigh, SampleLow FROM FileFingerprints")) {
        reportDatabaseError(db, "Error reading fingerprints: ");
        return false;
    }
    int result = SQLITE_ROW;
    while ((result = statement.step()) == SQLITE_ROW) {
        Fingerprint fingerprint;
        fingerprint.size = fromStored(statement.get(), 1);
        fingerprint.modifiedNs = sqlite3_column_int64(statement.get(), 2);
        fingerprint.sample = {fromStored(statement.get(), 3), fromStored(statement.get(), 4)};
        onRow(sqlite3_column_int64(statement.get(), 0), fingerprint);
    }
    // The loop also ends on an engine error; only SQLITE_DONE proves that the table was read to
    // its end.
    if (result != SQLITE_DONE) {
        reportDatabaseError(db, "Error reading fingerprints: ");
        return false;
    }
    return true;
}

// Each path returns through write.finish(), so the result covers a failed begin, prepare or step
// as well as the end of the write.
int SqliteStore::storeFingerprints(const std::vector<std::pair<long long, Fingerprint>>& fingerprints) {
    WriteScope write(*this, "storeFingerprints", "the fingerprints are kept for this session only");
    if (!write.begin()) return write.finish();
    Statement statement;
    const char* prefix = "Failed to store fingerprints: ";
    // A FileUID that already has a row gets it replaced; if one occurs twice in the list, the
    // later entry stays.
    if (!statement.prepare(db,
                           "INSERT OR REPLACE INTO FileFingerprints (FileUID, Size, ModifiedNs, SampleHigh, "
                           "SampleLow) VALUES (?, ?, ?, ?, ?)")) {
        reportWriteError(prefix);
        return write.finish();
    }
    for (const auto& [fileUID, fingerprint] : fingerprints) {
        sqlite3_bind_int64(statement.get(), 1, fileUID);
        sqlite3_bind_int64(statement.get(), 2, asStored(fingerprint.size));
        sqlite3_bind_int64(statement.get(), 3, fingerprint.modifiedNs);
        sqlite3_bind_int64(statement.get(), 4, asStored(fingerprint.sample.high));
        sqlite3_bind_int64(statement.get(), 5, asStored(fingerprint.sample.low));
        if (statement.step() != SQLITE_DONE) {
            reportWriteError(prefix);
            return write.finish();
        }
        // SQLite refuses new bindings on a stepped statement until it is reset, so without this
        // the next fingerprint could not be bound.
        statement.reset();
    }
    return write.finish();
}
