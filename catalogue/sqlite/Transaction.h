// Keeps the work of one logical write all or nothing: a transaction that rolls
// back unless committed. Inside a transaction of the caller it is a savepoint,
// so a whole import can hold the transactions of its steps.
#pragma once

struct sqlite3;

class Transaction {
public:
    // Deferred takes the write lock at the first write; Immediate takes it at
    // once (waiting out the busy timeout), so that two writers queue instead of
    // one of them failing at its commit.
    enum class Lock { Deferred, Immediate };

    // Opens the transaction (or the savepoint); begun() tells whether that worked.
    explicit Transaction(sqlite3* db, Lock lock = Lock::Deferred);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return active; }
    // Makes the work permanent (or hands it to the enclosing transaction);
    // false when the engine refused. The work then stays pending so that the
    // caller can still read the engine's error text; rollback() or the
    // destructor ends it.
    bool commit();
    // Undoes the work; afterwards an outermost transaction has left the
    // connection in autocommit, whatever the engine refused before.
    void rollback();

private:
    sqlite3* db;
    bool outermost = false;
    bool active = false;
};
