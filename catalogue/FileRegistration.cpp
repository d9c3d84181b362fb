// Registration of found files: the model files of a walk planned as one import
// batch (DatabaseCalls), and the file store's reading of locations and insert into Files.
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string_view>

#include "core/TextConversion.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/SqliteStore.h"
#include "catalogue/Statement.h"
#include "catalogue/Transaction.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"

namespace {

// CAD programs often write the extension in capitals, so ASCII letters match
// in either case; everything else must be equal.
bool endsWithExtension(const std::u16string& path, std::u16string_view extension) {
    if (path.size() < extension.size()) return false;
    const std::size_t start = path.size() - extension.size();
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char16_t c = path[start + i];
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        if (c != extension[i]) return false;
    }
    return true;
}

constexpr std::size_t kFileRowsPerStatement = 256;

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

bool SqliteStore::readLocations(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) {
    return readEveryRow(db, "SELECT FileLocation FROM Files", failurePrefix,
                        [&](const Statement& row) { onRow(row.bytes(0)); });
}

BatchPlan DatabaseCalls::registerFoundFiles(std::vector<std::u16string> foundPaths) {
    std::vector<std::u16string> models;
    models.reserve(foundPaths.size());
    for (auto& path : foundPaths) {
        if (isModelFile(path)) models.push_back(std::move(path));
    }
    foundPaths.clear();
    const bool anyModel = !models.empty();
    if (!anyModel) console::err("No valid files with specified extensions to insert.");

    std::ofstream errorLog(diagnostics::pathOf("InsertErrors.log"), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!errorLog) console::err("Unable to open error log file for writing.");

    BatchPlanner planner(std::move(models), pathForm);
    const std::optional<long long> mark = catalogue->changeMark();
    // With nothing to compare no table needs reading; an empty batch must
    // plan (and store) nothing even on a catalogue that cannot be read.
    const bool read =
        !anyModel || (catalogue->readLocations([&](std::string_view location) { planner.storedLocation(location); },
                                               "Failed to prepare statement: ") &&
                      catalogue->readTagNames([&](std::string_view name) { planner.storedTagName(name); },
                                              "Error preparing query selectTagCheck for select: "));
    if (!read) planner.forgetStoredLocations();
    BatchPlan plan = planner.plan();
    plan.catalogueRead = read;
    plan.readMark = mark;
    if (plan.files.empty()) console::err("All files are either invalid or already exist in the database.");
    return plan;
}

bool SqliteStore::insertFiles(const std::vector<PlannedFile>& files, std::vector<long long>& fileUIDs) {
    fileUIDs.clear();
    std::ofstream debugLog(diagnostics::pathOf("insertFilesDebugLog.txt"),
                           std::ios::out | std::ios::app | std::ios::binary);
    if (files.empty()) return false;

    // Only whether the table can be read matters here; its rows are not needed.
    {
        Statement locations;
        if (!locations.prepare(db, "SELECT FileLocation FROM Files")) {
            reportWriteError("Error preparing select query selectFileLocationSQL: ");
            return true;
        }
    }

    // Two parameters per file, some hundred files per statement: the engine's
    // parameter limit is never reached, and a statement of that size costs
    // little to prepare (one of 16,000 rows costs as much as storing them).
    // All chunks go inside one transaction, so the batch stays all or nothing.
    const std::size_t rowsPerChunk = std::max<std::size_t>(1, std::min(kFileRowsPerStatement, parameterLimit(db) / 2));
    const std::size_t total = files.size();
    const std::size_t fullRows = total < rowsPerChunk ? total : rowsPerChunk;
    const std::size_t lastRows = total % fullRows == 0 ? fullRows : total % fullRows;

    Transaction transaction(db);
    if (!transaction.begun()) {
        reportWriteError("Failed to insert data batchInsertSQL: ");
        return true;
    }
    Statement full;
    Statement last;
    const auto prepareRows = [&](Statement& statement, std::size_t rows) {
        const std::string sql = insertFilesStatement(rows);
        if (statement.prepare(db, sql)) return true;
        const int code = sqlite3_extended_errcode(db);
        saveFailedStatement(sql);
        console::err("Extended Error Code: " + std::to_string(code));
        reportWriteError("Failed to prepare statement batchInsertSQL: ");
        return false;
    };
    if (!prepareRows(full, fullRows)) return true;
    if (lastRows != fullRows && !prepareRows(last, lastRows)) return true;

    // Keys are handed out one above the highest, so each chunk's rows should
    // follow the last key in their order; where they do not (a trigger, keys
    // at their limit) no key is promised and the links look them up instead.
    long long previousUID = highestFileUID(db);
    bool consecutive = previousUID >= 0;

    // The texts of one chunk, UTF-8 as the file stores them; bound in place,
    // so they must outlive the chunk's step. Reused from chunk to chunk.
    std::vector<std::string> texts(2 * fullRows);
    fileUIDs.reserve(total);
    for (std::size_t first = 0; first < total; first += fullRows) {
        const std::size_t rows = total - first < fullRows ? total - first : fullRows;
        Statement& statement = rows == fullRows ? full : last;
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
                return true;
            }
            if (sqlite3_bind_text(statement.get(), column + 1, pathText.data(), static_cast<int>(pathText.size()),
                                  SQLITE_STATIC) != SQLITE_OK) {
                reportWriteError("Failed to bind to path: ");
                return true;
            }
        }
        if (statement.step() != SQLITE_DONE) {
            reportWriteError("Failed to insert data batchInsertSQL: ");
            return true;
        }
        statement.reset();
        const long long lastUID = sqlite3_last_insert_rowid(db);
        consecutive = consecutive &&
                      previousUID <= std::numeric_limits<long long>::max() - static_cast<long long>(rows) &&
                      lastUID == previousUID + static_cast<long long>(rows);
        for (std::size_t k = 1; consecutive && k <= rows; ++k)
            fileUIDs.push_back(previousUID + static_cast<long long>(k));
        previousUID = lastUID;
    }
    if (!consecutive) fileUIDs.clear();
    if (!transaction.commit()) {
        reportWriteError("Failed to insert data batchInsertSQL: ");
        return true;
    }
    report.out("All files were successfully inserted.", WriteReport::Line::Landed);
    return false;
}

namespace {

// Set once at start-up, before any import thread runs.
std::vector<std::u16string>& chosenExtensions() {
    static std::vector<std::u16string> extensions = defaultModelExtensions();
    return extensions;
}

bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// One piece of the list as ".ext" in lower case, or nothing when it holds
// anything but letters and digits after an optional leading dot.
std::optional<std::u16string> extensionOf(std::string_view piece) {
    if (!piece.empty() && piece.front() == '.') piece.remove_prefix(1);
    if (piece.empty() || !std::all_of(piece.begin(), piece.end(), isAsciiLetterOrDigit)) return std::nullopt;
    std::u16string extension = u".";
    for (const char c : piece) {
        extension.push_back(static_cast<char16_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    }
    return extension;
}

}  // namespace

std::vector<std::u16string> defaultModelExtensions() {
    return {u".stl", u".obj"};
}

std::vector<std::u16string> modelExtensionsFrom(const std::string& list) {
    std::vector<std::u16string> extensions;
    std::size_t start = 0;
    while (start < list.size()) {
        if (list[start] == ' ' || list[start] == '\t') {
            ++start;
            continue;
        }
        const std::size_t end = std::min(list.find_first_of(" \t", start), list.size());
        const std::string_view piece(list.data() + start, end - start);
        const std::optional<std::u16string> extension = extensionOf(piece);
        if (!extension) {
            console::err("Ignoring extension \"" + std::string(piece) +
                         "\" in config.ini [Library]: use letters and digits, separated by blanks");
        } else if (std::find(extensions.begin(), extensions.end(), *extension) == extensions.end()) {
            extensions.push_back(*extension);
        }
        start = end;
    }
    if (extensions.empty()) {
        console::err("No usable extension in config.ini [Library]; importing .stl and .obj");
        return defaultModelExtensions();
    }
    return extensions;
}

void setModelExtensions(std::vector<std::u16string> extensions) {
    chosenExtensions() = std::move(extensions);
}

const std::vector<std::u16string>& modelExtensions() {
    return chosenExtensions();
}

bool isModelFile(const std::u16string& path) {
    const auto& extensions = chosenExtensions();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::u16string& extension) { return endsWithExtension(path, extension); });
}
