/*
 * Runs one catalogue write as a transaction with a single outcome. The constructor resets the
 * failure and output fields of DatabaseCalls and starts holding output, begin() opens the
 * transaction, and finish() commits only if no failure was recorded. That state lives in the
 * DatabaseCalls object, not in the scope, so a second scope on the same object would wipe the
 * first one's failure and held lines.
 */
#include "catalogue/WriteScope.h"

#include <sqlite3.h>

#include "catalogue/Statement.h"
#include "core/Console.h"

namespace {

// Why a write failed, for a user who never sees the console.
std::string failureWords(int code, const std::string& engineText, const std::string& lostWork) {
    // Extended result codes carry the primary code in their low byte. SQLITE_READONLY_DBMOVED is
    // 1032, and 1032 & 0xff is 8, SQLITE_READONLY; the unmasked code then tells the moved file
    // apart.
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

WriteScope::WriteScope(DatabaseCalls& owner, const char* name, const char* lost)
    : calls(owner), label(name), lostWork(lost) {
    calls.writeFailure.clear();
    calls.writeFailed = false;
    calls.writeFailureCode = SQLITE_OK;
    calls.writeFailureText.clear();
    calls.heldOutput.clear();
    calls.holdingOutput = true;
}

WriteScope::~WriteScope() {
    if (!finished) {
        // Leaving the scope without finish(), by an early return or an exception, must not commit:
        // the recorded failure makes finish() skip the commit and roll back.
        if (!calls.writeFailed) fail("The catalogue write was interrupted.");
        finish();
    }
}

bool WriteScope::begin() {
    transaction.emplace(calls.db, Transaction::Lock::Immediate);
    if (transaction->begun()) return true;
    calls.reportWriteError((std::string("Failed to begin transaction ") + label + ": ").c_str());
    return false;
}

void WriteScope::fail(const char* words) {
    if (calls.writeFailed) return;
    calls.writeFailed = true;
    calls.writeFailure = words;
}

int WriteScope::finish() {
    finished = true;
    // The error is read before the rollback below, whose own statements would replace it on the
    // connection.
    if (!calls.writeFailed && transaction && !transaction->commit())
        calls.reportWriteError((std::string("Failed to commit transaction ") + label + ": ").c_str());
    if (transaction) transaction->rollback();  // nothing left to undo after a commit
    const bool landed = !calls.writeFailed;

    // Output is released only after the commit is decided, so a Landed line can't appear for work
    // that was rolled back.
    calls.holdingOutput = false;
    for (const auto& line : calls.heldOutput) {
        if (!landed && line.kind == DatabaseCalls::Line::Landed) continue;
        if (line.isWide) {
            console::wideLine(console::Stream::Out, line.wide);
        } else {
            console::out(line.narrow);
        }
    }
    calls.heldOutput.clear();
    if (landed) return 0;
    if (calls.writeFailure.empty())
        calls.writeFailure = failureWords(calls.writeFailureCode, calls.writeFailureText, lostWork);
    console::err(calls.writeFailure);
    return 1;
}

void DatabaseCalls::reportWriteError(const char* prefix) {
    reportDatabaseError(db, prefix);
    // Every call is reported, but only the first sets the code and text that finish() explains.
    if (writeFailed) return;
    writeFailed = true;
    // Without a connection the engine has no code of its own to give.
    writeFailureCode = db != nullptr ? sqlite3_extended_errcode(db) : SQLITE_MISUSE;
    writeFailureText = sqlite3_errmsg(db);
}

void DatabaseCalls::writeOut(const std::string& line, Line kind) {
    if (!holdingOutput) {
        console::out(line);
        return;
    }
    heldOutput.push_back(HeldLine{line, {}, false, kind});
}

void DatabaseCalls::writeWideOut(const std::u16string& line) {
    if (!holdingOutput) {
        console::wideLine(console::Stream::Out, line);
        return;
    }
    heldOutput.push_back(HeldLine{{}, line, true, Line::Note});
}
