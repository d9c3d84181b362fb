// One write of the catalogue (an import batch, an Add Tags save) from its start
// to its end: it clears the last failure, holds the write in one transaction,
// keeps the standard-output lines until the outcome is known, and on failure
// rolls everything back and puts the reason into words for the window.
#pragma once

#include <optional>

#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Transaction.h"

class WriteScope {
public:
    // label names the transaction in console lines ("importBatch");
    // lostWork says what a failure cost ("nothing of this import was stored").
    WriteScope(SqliteStore& store, const char* label, const char* lostWork);
    // A scope left without finish() counts as failed.
    ~WriteScope();
    WriteScope(const WriteScope&) = delete;
    WriteScope& operator=(const WriteScope&) = delete;

    // Takes the transaction, waiting out the busy timeout for another
    // program's lock; false (reported) when it cannot be had.
    bool begin();
    // True once any statement of the write failed (reportWriteError) or fail() was called.
    bool failed() const { return store.report.failed(); }
    // A failure of the input rather than the engine: the words are the reason.
    void fail(const char* words);
    // Commits unless failed; writes the held lines; 0 when the write landed, else 1.
    int finish();

private:
    SqliteStore& store;
    const char* label;
    const char* lostWork;
    std::optional<Transaction> transaction;
    bool finished = false;
};
