// Keeps the chunks of one logical statement all or nothing: a savepoint that
// rolls back unless committed. Savepoints nest, so a caller may hold an outer
// transaction of its own.
#pragma once

struct sqlite3;

class Transaction {
public:
    // Opens the savepoint; begun() tells whether that worked.
    explicit Transaction(sqlite3* db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool begun() const { return active; }
    // Makes the work permanent (or hands it to the enclosing transaction);
    // false when the engine refused; the work is then rolled back at the latest
    // by the destructor.
    bool commit();
    void rollback();

private:
    sqlite3* db;
    bool active = false;
};
