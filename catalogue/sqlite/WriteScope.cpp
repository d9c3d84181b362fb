/*
 * Brackets one catalogue write: the constructor resets the store's report, begin() takes the write
 * lock, and finish() commits or rolls back and turns a recorded failure into a sentence for the
 * user. Statements run in between record trouble through SqliteStore::reportWriteError, and that
 * shared report decides whether finish() commits. The destructor finishes a scope that was left
 * early, as a failure.
 */
#include "catalogue/sqlite/WriteScope.h"

#include <sqlite3.h>

#include "catalogue/sqlite/Statement.h"
#include "core/Console.h"

namespace {

// Why a write failed, for a user who never sees the console.
std::string failureWords(int code, const std::string& engineText, const std::string& lostWork) {
    // Extended codes keep the primary code in their low byte: SQLITE_READONLY_DBMOVED is 1032, and
    // 1032 & 0xff is 8, SQLITE_READONLY. The full code is still needed below to tell a moved file
    // from a read-only one.
    switch (code & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "The catalogue is locked by another program; " + lostWork + ". Try again when it is free.";
        case SQLITE_FULL:
            return "The disk is full; " + lostWork + ". Free some space and try again.";
        case SQLITE_READONLY:
            if (code == SQLITE_READONLY_DBMOVED)
                return "The catalogue file was deleted, moved or replaced since it was opened; " + lostWork +
                       ". Select the catalogue again.";
            return "The catalogue file is read-only; " + lostWork + ".";
        case SQLITE_MISUSE:
            return "No catalogue is open; " + lostWork + ". Select or create a catalogue first.";
        default:
            return "The catalogue could not be written (" + engineText + "); " + lostWork + ".";
    }
}

}  // namespace

WriteScope::WriteScope(SqliteStore& owner, const char* name, const char* lost)
    : store(owner), label(name), lostWork(lost) {
    store.report.start();
}

WriteScope::~WriteScope() {
    if (!finished) {
        // Recorded before finish(), which would commit a begun transaction if the report held no
        // failure.
        if (!store.report.failed()) fail("The catalogue write was interrupted.");
        finish();
    }
}

bool WriteScope::begin() {
    transaction.emplace(store.db, Transaction::Lock::Immediate);
    if (transaction->begun()) return true;
    store.reportWriteError((std::string("Failed to begin transaction ") + label + ": ").c_str());
    return false;
}

void WriteScope::fail(const char* words) {
    store.report.fail(words);
}

int WriteScope::finish() {
    finished = true;
    // A refused commit is reported before the rollback below, which runs another statement and
    // would replace the engine's error text.
    if (!store.report.failed() && transaction && !transaction->commit())
        store.reportWriteError((std::string("Failed to commit transaction ") + label + ": ").c_str());
    if (transaction) transaction->rollback();  // nothing left to undo after a commit
    if (transaction && !store.report.failed()) ++store.ownWrites;
    const std::string lost = lostWork;
    return store.report.finish([&](int code, const std::string& text) { return failureWords(code, text, lost); });
}

void SqliteStore::reportWriteError(const char* prefix) {
    reportDatabaseError(db, prefix);
    // Without a connection the engine has no code of its own to give.
    report.engineFailed(db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_MISUSE, sqlite3_errmsg(db));
}
