// The read-only queries behind the main window's lists.
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <unordered_set>

#include "app/TextConversion.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/Statement.h"

namespace {

bool bindTexts(Statement& statement, const std::vector<std::string>& values, std::size_t first, std::size_t count,
               std::size_t* failedAt) {
    for (std::size_t k = 0; k < count; ++k) {
        if (sqlite3_bind_text(statement.get(), static_cast<int>(k + 1), values[first + k].c_str(), -1,
                              SQLITE_STATIC) != SQLITE_OK) {
            *failedAt = first + k;
            return false;
        }
    }
    return true;
}

// Runs "<head><?, ?, ...>);" over the values in chunks below the parameter
// limit and hands every row to onRow. Reports with the given prefixes.
struct InListQuery {
    const char* head;
    const char* prepareError;
    const char* bindError;
    const char* problemPrefix;  // second line after a bind failure, or nullptr
};

template <typename OnRow>
bool runInList(sqlite3* db, const InListQuery& query, const std::vector<std::string>& values, OnRow onRow) {
    return forEachChunk(values.size(), parameterLimit(db), [&](std::size_t first, std::size_t count) {
        Statement statement;
        if (!statement.prepare(db, std::string(query.head) + placeholders(count, ", ") + ");")) {
            reportDatabaseError(db, query.prepareError);
            return false;
        }
        std::size_t failedAt = 0;
        if (!bindTexts(statement, values, first, count, &failedAt)) {
            reportDatabaseError(db, query.bindError);
            if (query.problemPrefix != nullptr) std::cerr << query.problemPrefix << values[failedAt] << std::endl;
            return false;
        }
        while (statement.step() == SQLITE_ROW) onRow(statement);
        return true;
    });
}

// UIDs in ascending numeric order, so rows of a chunked IN list come in the
// order one statement over the whole list would give.
void sortNumerically(std::vector<std::string>& uids) {
    std::sort(uids.begin(), uids.end(), [](const std::string& a, const std::string& b) {
        return std::strtoll(a.c_str(), nullptr, 10) < std::strtoll(b.c_str(), nullptr, 10);
    });
}

}  // namespace

std::vector<std::u16string> DatabaseCalls::getAllTags() {
    std::vector<std::u16string> tags;
    Statement statement;
    if (!statement.prepare(db, "SELECT TagName FROM Tags")) {
        reportDatabaseError(db, "Error preparing query for select: ");
        closeConnection();
        return tags;
    }
    while (statement.step() == SQLITE_ROW) {
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) continue;
        tags.push_back(utf8ToWide(statement.text(0)));
    }
    return tags;
}

std::vector<FileEntry> DatabaseCalls::getAllFiles() {
    std::vector<FileEntry> files;
    Statement statement;
    if (!statement.prepare(db, "SELECT FileName, FileLocation FROM Files")) {
        reportDatabaseError(db, "Error preparing query for select: ");
        closeConnection();
        return files;
    }
    while (statement.step() == SQLITE_ROW) files.push_back(FileEntry{statement.text(0), statement.text(1)});
    return files;
}

std::vector<FileEntry> DatabaseCalls::getFilesByTags(std::vector<std::string> tagNames) {
    std::vector<FileEntry> files;
    std::vector<std::string> tagUIDs;
    if (!runInList(db,
                   {"SELECT TagUID FROM Tags WHERE TagName IN (", "Error preparing query for TagUIDs: ",
                    "Failed to bind filter: ", nullptr},
                   tagNames, [&](Statement& row) { tagUIDs.push_back(row.text(0)); }))
        return files;

    std::vector<std::string> fileUIDs;
    std::unordered_set<std::string> seen;  // DISTINCT across chunks
    if (!runInList(db,
                   {"SELECT DISTINCT FileUID FROM FileTagIntersection WHERE TagUID IN (",
                    "Error preparing query for FileUIDs: ", "Failed to bind tagUID: ", "Problem tagUID: "},
                   tagUIDs, [&](Statement& row) {
                       std::string uid = row.text(0);
                       if (seen.insert(uid).second) fileUIDs.push_back(std::move(uid));
                   }))
        return files;
    sortNumerically(fileUIDs);

    std::vector<FileEntry> rows;
    if (!runInList(db,
                   {"SELECT FileName, FileLocation FROM Files WHERE FileUID IN (",
                    "Error preparing query for FileName and FileLocation: ", "Failed to bind fileUID: ",
                    "Problem fileUID: "},
                   fileUIDs, [&](Statement& row) { rows.push_back(FileEntry{row.text(0), row.text(1)}); }))
        return files;
    return rows;
}

std::vector<std::string> DatabaseCalls::getTagsForFile(std::string fileLocation) {
    std::vector<std::string> tags;
    std::string fileUID;
    {
        Statement statement;
        if (!statement.prepare(db, "SELECT FileUID FROM Files WHERE FileLocation = ?;")) {
            reportDatabaseError(db, "Error preparing query for FileUIDs: ");
            return tags;
        }
        if (sqlite3_bind_text(statement.get(), 1, fileLocation.c_str(), -1, SQLITE_STATIC) != SQLITE_OK) {
            reportDatabaseError(db, "Error binding file: ");
            std::cerr << "Problem file: " << fileLocation << std::endl;
            return tags;
        }
        if (statement.step() == SQLITE_ROW) {
            fileUID = statement.text(0);
        } else {
            std::cerr << "No FileUID found for file: " << fileLocation << std::endl;
        }
    }

    std::vector<std::string> tagUIDs;
    {
        Statement statement;
        if (!statement.prepare(db, "SELECT DISTINCT TagUID FROM FileTagIntersection WHERE FileUID = ?;")) {
            reportDatabaseError(db, "Error preparing query for TagUIDs: ");
            return tags;
        }
        if (sqlite3_bind_text(statement.get(), 1, fileUID.c_str(), -1, SQLITE_STATIC) != SQLITE_OK) {
            reportDatabaseError(db, "Error binding fileUID: ");
            std::cerr << "Problem fileUID: " << fileUID << std::endl;
            return tags;
        }
        while (statement.step() == SQLITE_ROW) tagUIDs.push_back(statement.text(0));
    }
    sortNumerically(tagUIDs);

    std::vector<std::string> names;
    if (!runInList(db,
                   {"SELECT TagName FROM Tags WHERE TagUID IN (",
                    "Error preparing query for FileName and FileLocation: ", "Error binding tagUID: ",
                    "Problem tagUID: "},
                   tagUIDs, [&](Statement& row) { names.push_back(row.text(0)); }))
        return tags;
    return names;
}

std::vector<std::u16string> DatabaseCalls::getTagUIDsForNames(std::vector<std::string> tagNames) {
    std::vector<std::u16string> uids;
    std::unordered_set<std::string> seen;
    runInList(db,
              {"SELECT TagUID FROM Tags WHERE TagName IN (", "Error preparing query for FileUIDs: ",
               "Failed to bind filter: ", nullptr},
              tagNames, [&](Statement& row) {
                  std::string uid = row.text(0);
                  if (seen.insert(uid).second) uids.push_back(utf8ToWide(uid));
              });
    return uids;
}
