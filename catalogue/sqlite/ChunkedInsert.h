// Many rows stored through multi-row INSERT statements of one size (and a
// shorter last one), as the file and link inserts of an import do.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "catalogue/sqlite/Statement.h"

class ChunkedInsert {
public:
    // A few hundred rows per statement: one step stores them all, where a row
    // statement would cost a step and a reset per row (a million links for a
    // large library), and a statement of that size costs little to prepare
    // (one of 16,000 rows costs as much as storing them). It stays below the
    // engine's parameter limit, and at least one row.
    static constexpr std::size_t kMostRows = 256;

    // total rows (at least one) of parametersPerRow parameters each.
    ChunkedInsert(sqlite3* db, std::size_t total, std::size_t parametersPerRow)
        : db(db),
          total(total),
          fullRows(std::min({kMostRows, std::max<std::size_t>(1, parameterLimit(db) / parametersPerRow), total})),
          lastRows(total % fullRows == 0 ? fullRows : total % fullRows) {}

    // Rows of every statement but the last.
    std::size_t rowsPerStatement() const { return fullRows; }

    // Prepares the statement of a full chunk and, when the rows do not divide
    // evenly, the shorter last one, each from sqlFor(rows); onFailure(sql) is
    // called for the first that fails, and false returned.
    template <typename SqlFor, typename OnFailure>
    bool prepare(SqlFor sqlFor, OnFailure onFailure) {
        const auto prepareRows = [&](Statement& statement, std::size_t rows) {
            const std::string sql = sqlFor(rows);
            if (statement.prepare(db, sql)) return true;
            onFailure(sql);
            return false;
        };
        return prepareRows(full, fullRows) && (lastRows == fullRows || prepareRows(last, lastRows));
    }

    // For each chunk in order: bind(statement, first, rows) binds its rows
    // (false when it failed, reported by it), the statement is stepped
    // (onStepFailed() when that fails) and reset, and stored(rows) is told.
    // False at the first failure.
    template <typename Bind, typename OnStepFailed, typename Stored>
    bool run(Bind bind, OnStepFailed onStepFailed, Stored stored) {
        for (std::size_t first = 0; first < total; first += fullRows) {
            const std::size_t rows = std::min(fullRows, total - first);
            Statement& statement = rows == fullRows ? full : last;
            if (!bind(statement, first, rows)) return false;
            if (statement.step() != SQLITE_DONE) {
                onStepFailed();
                return false;
            }
            statement.reset();
            stored(rows);
        }
        return true;
    }

    // Lets go of both statements (a commit that follows needs none pending).
    void finalize() {
        full.finalize();
        last.finalize();
    }

private:
    sqlite3* db;
    std::size_t total;
    std::size_t fullRows;
    std::size_t lastRows;
    Statement full;
    Statement last;
};
