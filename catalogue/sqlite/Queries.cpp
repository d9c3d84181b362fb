// The file store's readings: the rows an import's planning hears one at a
// time, and the read-only queries behind the main window's lists.
#include <sqlite3.h>

#include <algorithm>
#include <utility>

#include "core/TextConversion.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/InListQuery.h"
#include "catalogue/sqlite/Statement.h"
#include "core/Console.h"

// Reads the catalogue without changing it, in two styles. The first three methods pass each row to
// a callback and return readEveryRow's result, so a large table need not be held in memory here.
// The others collect their results: the file lists refill the caller's vector to reuse its
// strings, while the tag look-ups return new vectors. Queries over a list of names or keys go
// through runInList, which may split a long list over several statements.
bool SqliteStore::readLocations(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) {
    return readEveryRow(db, "SELECT FileLocation FROM Files", failurePrefix,
                        [&](const Statement& row) { onRow(row.bytes(0)); });
}

// A NULL name is skipped, so onRow is not called for it and cannot mistake it for an empty name.
bool SqliteStore::readTagNames(const std::function<void(std::string_view)>& onRow, const char* failurePrefix) {
    return readEveryRow(db, "SELECT TagName FROM Tags", failurePrefix, [&](const Statement& row) {
        if (sqlite3_column_type(row.get(), 0) != SQLITE_NULL) onRow(row.bytes(0));
    });
}

bool SqliteStore::readLinks(const std::function<void(long long, long long)>& onRow, const char* failurePrefix) {
    return readEveryRow(
        db, "SELECT FileUID, TagUID FROM FileTagIntersection", failurePrefix,
        [&](const Statement& row) { onRow(sqlite3_column_int64(row.get(), 0), sqlite3_column_int64(row.get(), 1)); });
}

// Returns the names as UTF-16, leaving out NULL ones. The query has no ORDER BY, so callers must
// not count on an order. A failed prepare is reported and gives an empty list.
std::vector<std::u16string> SqliteStore::getAllTags() {
    std::vector<std::u16string> tags;
    Statement statement;
    if (!statement.prepare(db, "SELECT TagName FROM Tags")) {
        reportDatabaseError(db, "Error preparing query for select: ");
        return tags;
    }
    while (statement.step() == SQLITE_ROW) {
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) continue;
        tags.push_back(utf8ToWide(statement.text(0)));
    }
    return tags;
}

namespace {

void assignText(std::string& into, const Statement& row, int column) {
    // sqlite3_column_text comes before sqlite3_column_bytes, so that the length is that of the
    // UTF-8 text. A NULL column gives a null pointer and length 0, which becomes an empty string.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row.get(), column));
    into.assign(text != nullptr ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(row.get(), column)));
}

// Writes the row into entry `index` of files, reusing the strings that stand
// there: re-reading 100,000 entries then allocates next to nothing.
void storeEntry(std::vector<FileEntry>& files, std::size_t index, const Statement& row, int nameColumn) {
    // index may be at most files.size(), so the vector grows by one entry at a time. The location
    // must be the column right after the name.
    if (index == files.size()) files.emplace_back();
    assignText(files[index].fileName, row, nameColumn);
    assignText(files[index].fileLocation, row, nameColumn + 1);
}

}  // namespace

// Overwrites from the front and then cuts the rest: with 5 old entries and 3 rows, entries 0 to 2
// are refilled and the last two removed. A failed prepare leaves count at 0 and so empties the
// list.
void SqliteStore::readAllFiles(std::vector<FileEntry>& files) {
    std::size_t count = 0;
    Statement statement;
    if (statement.prepare(db, "SELECT FileName, FileLocation FROM Files")) {
        while (statement.step() == SQLITE_ROW) storeEntry(files, count++, statement, 0);
    } else {
        reportDatabaseError(db, "Error preparing query for select: ");
    }
    files.resize(count);
}

// One pass over Files in FileUID order, each file tested by a look-up in
// the link table's primary-key index: no list of UIDs travels between
// statements, and the rows come in the order the UID lists gave them.
const InListQuery kFilesByTags = {
    "SELECT FileUID, FileName, FileLocation FROM Files WHERE EXISTS (SELECT 1 FROM FileTagIntersection "
    "WHERE FileTagIntersection.FileUID = Files.FileUID AND TagUID IN (SELECT TagUID FROM Tags WHERE TagName IN (",
    "Error preparing query for TagUIDs: ", "Failed to bind filter: ", nullptr, "))) ORDER BY FileUID;"};

std::string SqliteStore::filesByTagsSql(std::size_t names) {
    // Uses the same head and tail as the query that runs, so a change to kFilesByTags shows here
    // too. The tail's three brackets close the name list, the tag subquery and the EXISTS.
    return kFilesByTags.head + placeholders(names, ", ") + kFilesByTags.tail;
}

// Finds the files that carry at least one of the names. uids is filled in step with files, so the
// same index means the same row in both, which the merge below relies on.
void SqliteStore::readFilesByTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) {
    std::vector<sqlite3_int64> uids;
    std::size_t count = 0;
    const bool read = runInList(db, kFilesByTags, tagNames, [&](Statement& row) {
        uids.push_back(sqlite3_column_int64(row.get(), 0));
        storeEntry(files, count++, row, 1);
    });
    // After a failed read the list is emptied, so rows from the chunks that did succeed are not
    // shown as a full answer.
    files.resize(read ? count : 0);
    // More names than one statement takes: each chunk's files come in order,
    // so they are merged and a file carrying tags of two chunks kept once.
    if (read && tagNames.size() > parameterLimit(db)) {
        // Sorts positions rather than entries, which keeps uids and files aligned. If the chunks
        // gave keys 2, 5 and 2, 3, the positions sort to 0, 2, 3, 1; dropping the repeated key 2
        // leaves 0, 3, 1, the files 2, 3 and 5.
        std::vector<std::size_t> order(files.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return uids[x] < uids[y]; });
        order.erase(
            std::unique(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return uids[x] == uids[y]; }),
            order.end());
        std::vector<FileEntry> merged;
        merged.reserve(order.size());
        // Each position occurs once in order, so no entry is moved from twice.
        for (const std::size_t i : order) merged.push_back(std::move(files[i]));
        files = std::move(merged);
    }
}

// Works in three steps: the location gives the file's key, the key gives its TagUIDs, and those
// give the names. tags is never filled; it is the empty answer returned when a step fails.
std::vector<std::string> SqliteStore::getTagsForFile(const std::string& fileLocation) {
    std::vector<std::string> tags;
    std::string fileUID;
    {
        Statement statement;
        if (!statement.prepare(db, "SELECT FileUID FROM Files WHERE FileLocation = ?;")) {
            reportDatabaseError(db, "Error preparing query for FileUIDs: ");
            return tags;
        }
        // SQLITE_STATIC makes no copy, which is enough here because fileLocation outlives the
        // statement.
        if (sqlite3_bind_text(statement.get(), 1, fileLocation.c_str(), -1, SQLITE_STATIC) != SQLITE_OK) {
            reportDatabaseError(db, "Error binding file: ");
            console::err("Problem file: " + fileLocation);
            return tags;
        }
        if (statement.step() == SQLITE_ROW) {
            fileUID = statement.text(0);
        } else {
            console::err("No FileUID found for file: " + fileLocation);
        }
    }

    std::vector<std::string> tagUIDs;
    {
        Statement statement;
        if (!statement.prepare(db, "SELECT DISTINCT TagUID FROM FileTagIntersection WHERE FileUID = ?;")) {
            reportDatabaseError(db, "Error preparing query for TagUIDs: ");
            return tags;
        }
        // The key is bound as text, yet it matches: FileUID is an INTEGER column, so SQLite
        // converts "12" to 12 before comparing.
        if (sqlite3_bind_text(statement.get(), 1, fileUID.c_str(), -1, SQLITE_STATIC) != SQLITE_OK) {
            reportDatabaseError(db, "Error binding fileUID: ");
            console::err("Problem fileUID: " + fileUID);
            return tags;
        }
        while (statement.step() == SQLITE_ROW) tagUIDs.push_back(statement.text(0));
    }
    // The keys are held as text, and plain text order would put 10 before 9.
    sortUniqueNumerically(tagUIDs);

    std::vector<std::string> names;
    // Names are gathered apart from tags, so a failure partway returns the empty list and not some
    // of the names.
    if (!runInList(
            db,
            {"SELECT TagName FROM Tags WHERE TagUID IN (",
             "Error preparing query for FileName and FileLocation: ", "Error binding tagUID: ", "Problem tagUID: "},
            tagUIDs, [&](Statement& row) { names.push_back(row.text(0)); }))
        return tags;
    return names;
}

std::vector<std::u16string> SqliteStore::getTagUIDsForNames(const std::vector<std::string>& tagNames) {
    return selectTagUIDs(db, tagNames, "Error preparing query for FileUIDs: ", "Failed to bind filter: ");
}
