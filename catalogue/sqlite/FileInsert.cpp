// The first step of an import's write: the batch's files into Files, in
// chunks, with the keys they took when the engine handed them out in sequence.
#include <sqlite3.h>

#include <fstream>
#include <limits>

#include "core/TextConversion.h"
#include "catalogue/sqlite/ChunkedInsert.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/Transaction.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"

namespace {

std::string insertFilesStatement(std::size_t rows) {
    return "INSERT INTO Files (FileName, FileLocation) VALUES " + repeated(rows, "(?, ?)", ", ") + ";";
}

// The highest FileUID stored (0 for none); -1 when it cannot be read.
long long highestFileUID(sqlite3* db) {
    Statement highest;
    if (!highest.prepare(db, "SELECT max(FileUID) FROM Files") || highest.step() != SQLITE_ROW) return -1;
    return sqlite3_column_int64(highest.get(), 0);
}

void saveFailedStatement(const std::string& sql) {
    std::ofstream log(diagnostics::pathOf("sql_query_error.log"), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!log) {
        console::err("Unable to open file for writing: sql_query_error.log");
        return;
    }
    log << sql;
}

}  // namespace

bool SqliteStore::insertFiles(const std::vector<PlannedFile>& files, std::vector<long long>& fileUIDs) {
    fileUIDs.clear();
    std::ofstream debugLog(diagnostics::pathOf("insertFilesDebugLog.txt"), std::ios::out | std::ios::app);
    if (files.empty()) return false;

    // Only whether the table can be read matters here; its rows are not needed.
    {
        Statement locations;
        if (!locations.prepare(db, "SELECT FileLocation FROM Files")) {
            reportWriteError("Error preparing select query selectFileLocationSQL: ");
            return true;
        }
    }

    // All chunks go inside one transaction, so the batch stays all or nothing.
    Transaction transaction(db);
    if (!transaction.begun()) {
        reportWriteError("Failed to insert data batchInsertSQL: ");
        return true;
    }
    ChunkedInsert insert(db, files.size(), 2);
    if (!insert.prepare(insertFilesStatement, [&](const std::string& sql) {
            const int code = sqlite3_extended_errcode(db);
            saveFailedStatement(sql);
            console::err("Extended Error Code: " + std::to_string(code));
            reportWriteError("Failed to prepare statement batchInsertSQL: ");
        }))
        return true;

    // Keys are handed out one above the highest, so each chunk's rows should
    // follow the last key in their order; where they do not (a trigger, keys
    // at their limit) no key is promised and the links look them up instead.
    long long previousUID = highestFileUID(db);
    bool consecutive = previousUID >= 0;

    // The texts of one chunk, UTF-8 as the file stores them; bound in place,
    // so they must outlive the chunk's step. Reused from chunk to chunk.
    std::vector<std::string> texts(2 * insert.rowsPerStatement());
    fileUIDs.reserve(files.size());
    const auto bindFiles = [&](Statement& statement, std::size_t first, std::size_t rows) {
        for (std::size_t k = 0; k < rows; ++k) {
            const auto& [name, path] = files[first + k];
            std::string& nameText = texts[2 * k];
            std::string& pathText = texts[2 * k + 1];
            platform::utf16ToUtf8(name, nameText);
            platform::utf16ToUtf8(path, pathText);
            if (debugLog) debugLog << "Binding file name: " << nameText << " and file path: " << pathText << '\n';
            const int column = static_cast<int>(2 * k + 1);
            if (sqlite3_bind_text(statement.get(), column, nameText.data(), static_cast<int>(nameText.size()),
                                  SQLITE_STATIC) != SQLITE_OK) {
                reportWriteError("Failed to bind file name: ");
                return false;
            }
            if (sqlite3_bind_text(statement.get(), column + 1, pathText.data(), static_cast<int>(pathText.size()),
                                  SQLITE_STATIC) != SQLITE_OK) {
                reportWriteError("Failed to bind to path: ");
                return false;
            }
        }
        return true;
    };
    const auto keysTaken = [&](std::size_t rows) {
        const long long lastUID = sqlite3_last_insert_rowid(db);
        consecutive = consecutive &&
                      previousUID <= std::numeric_limits<long long>::max() - static_cast<long long>(rows) &&
                      lastUID == previousUID + static_cast<long long>(rows);
        for (std::size_t k = 1; consecutive && k <= rows; ++k)
            fileUIDs.push_back(previousUID + static_cast<long long>(k));
        previousUID = lastUID;
    };
    if (!insert.run(
            bindFiles, [&] { reportWriteError("Failed to insert data batchInsertSQL: "); }, keysTaken))
        return true;
    if (!consecutive) fileUIDs.clear();
    if (!transaction.commit()) {
        reportWriteError("Failed to insert data batchInsertSQL: ");
        return true;
    }
    report.out("All files were successfully inserted.", WriteReport::Line::Landed);
    return false;
}
