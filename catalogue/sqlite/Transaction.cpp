#include "catalogue/sqlite/Transaction.h"

#include <sqlite3.h>

namespace {
constexpr const char* kSavepoint = "SAVEPOINT dravenmoss_chunks";
constexpr const char* kRelease = "RELEASE dravenmoss_chunks";
constexpr const char* kRollbackTo = "ROLLBACK TO dravenmoss_chunks";

bool run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}
}  // namespace

Transaction::Transaction(sqlite3* connection, Lock lock) : db(connection) {
    if (db == nullptr) return;
    outermost = sqlite3_get_autocommit(db) != 0;
    const char* begin = !outermost ? kSavepoint : lock == Lock::Immediate ? "BEGIN IMMEDIATE" : "BEGIN";
    active = run(db, begin);
}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::commit() {
    if (!active) return false;
    // The engine may have ended the transaction on its own (a full disk, an
    // I/O error): then nothing is left to commit, and the work is gone.
    if (outermost && sqlite3_get_autocommit(db) != 0) return false;
    if (!run(db, outermost ? "COMMIT" : kRelease)) return false;
    active = false;
    return true;
}

void Transaction::rollback() {
    if (!active) return;
    active = false;
    if (outermost) {
        // A refused COMMIT leaves the transaction open; only ROLLBACK ends it
        // (a RELEASE would need the very lock that was refused).
        if (sqlite3_get_autocommit(db) == 0) run(db, "ROLLBACK");
        return;
    }
    // ROLLBACK TO keeps the savepoint open; RELEASE then drops it into the
    // enclosing transaction, which needs no lock.
    run(db, kRollbackTo);
    run(db, kRelease);
}
