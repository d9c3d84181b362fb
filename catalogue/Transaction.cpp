#include "catalogue/Transaction.h"

#include <sqlite3.h>

namespace {
constexpr const char* kBegin = "SAVEPOINT dravenmoss_chunks";
constexpr const char* kRelease = "RELEASE dravenmoss_chunks";
constexpr const char* kRollback = "ROLLBACK TO dravenmoss_chunks";
}  // namespace

Transaction::Transaction(sqlite3* connection) : db(connection) {
    active = db != nullptr && sqlite3_exec(db, kBegin, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Transaction::~Transaction() {
    rollback();
}

bool Transaction::commit() {
    if (!active) return false;
    // On failure the savepoint stays open, so the caller can still read the
    // engine's error text; the destructor rolls it back.
    if (sqlite3_exec(db, kRelease, nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    active = false;
    return true;
}

void Transaction::rollback() {
    if (!active) return;
    // ROLLBACK TO keeps the savepoint open; RELEASE then ends it (and with it
    // the transaction that it began, if it was the outermost).
    sqlite3_exec(db, kRollback, nullptr, nullptr, nullptr);
    sqlite3_exec(db, kRelease, nullptr, nullptr, nullptr);
    active = false;
}
