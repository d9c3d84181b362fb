// The read-only queries behind the main window's lists.
#include <sqlite3.h>

#include "core/TextConversion.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/InListQuery.h"
#include "catalogue/Statement.h"
#include "core/Console.h"

// Names come back in whatever order SQLite yields the rows, since the query has no ORDER BY. A
// failed prepare is reported and gives an empty list, which looks the same to the caller as a
// catalogue without tags.
std::vector<std::u16string> DatabaseCalls::getAllTags() {
    std::vector<std::u16string> tags;
    Statement statement;
    if (!statement.prepare(db, "SELECT TagName FROM Tags")) {
        reportDatabaseError(db, "Error preparing query for select: ");
        return tags;
    }
    while (statement.step() == SQLITE_ROW) {
        // The type is asked before the text is read, because SQLite leaves a column's type
        // undefined once its value has been converted.
        if (sqlite3_column_type(statement.get(), 0) == SQLITE_NULL) continue;
        tags.push_back(utf8ToWide(statement.text(0)));
    }
    return tags;
}

std::vector<FileEntry> DatabaseCalls::getAllFiles() {
    std::vector<FileEntry> files;
    Statement statement;
    // The column order matters: column 0 fills the first member of FileEntry and column 1 the
    // second, so the two must change together.
    if (!statement.prepare(db, "SELECT FileName, FileLocation FROM Files")) {
        reportDatabaseError(db, "Error preparing query for select: ");
        return files;
    }
    while (statement.step() == SQLITE_ROW) files.push_back(FileEntry{statement.text(0), statement.text(1)});
    return files;
}

// Goes from tag names to tag keys, from those to file keys, and from those to rows. A file
// qualifies with any one of the tags: if tags 3 and 7 are both linked to file 12, that file is
// listed once.
std::vector<FileEntry> DatabaseCalls::getFilesByTags(std::vector<std::string> tagNames) {
    std::vector<FileEntry> files;
    std::vector<std::string> tagUIDs;
    // The query text stops at the open parenthesis because the number of values is known only at
    // run time.
    if (!runInList(db,
                   {"SELECT TagUID FROM Tags WHERE TagName IN (",
                    "Error preparing query for TagUIDs: ", "Failed to bind filter: ", nullptr},
                   tagNames, [&](Statement& row) { tagUIDs.push_back(row.text(0)); }))
        return files;
    sortUniqueNumerically(tagUIDs);

    std::vector<std::string> fileUIDs;
    if (!runInList(db,
                   {"SELECT DISTINCT FileUID FROM FileTagIntersection WHERE TagUID IN (",
                    "Error preparing query for FileUIDs: ", "Failed to bind tagUID: ", "Problem tagUID: "},
                   tagUIDs, [&](Statement& row) { fileUIDs.push_back(row.text(0)); }))
        return files;
    sortUniqueNumerically(fileUIDs);  // DISTINCT across chunks

    // Rows gather here rather than in files, so that a failure part way returns an empty list and
    // not a partial one.
    std::vector<FileEntry> rows;
    if (!runInList(
            db,
            {"SELECT FileName, FileLocation FROM Files WHERE FileUID IN (",
             "Error preparing query for FileName and FileLocation: ", "Failed to bind fileUID: ", "Problem fileUID: "},
            fileUIDs, [&](Statement& row) {
                rows.push_back(FileEntry{row.text(0), row.text(1)});
            }))
        return files;
    return rows;
}

// Looks up the file's key by its exact location, then the keys of its linked tags, then their
// names.
std::vector<std::string> DatabaseCalls::getTagsForFile(std::string fileLocation) {
    std::vector<std::string> tags;
    std::string fileUID;
    {
        Statement statement;
        if (!statement.prepare(db, "SELECT FileUID FROM Files WHERE FileLocation = ?;")) {
            reportDatabaseError(db, "Error preparing query for FileUIDs: ");
            return tags;
        }
        // SQLITE_STATIC makes SQLite keep the pointer without copying, so fileLocation must stay
        // unchanged while the statement uses it; as a parameter it outlives this block.
        if (sqlite3_bind_text(statement.get(), 1, fileLocation.c_str(), -1, SQLITE_STATIC) != SQLITE_OK) {
            reportDatabaseError(db, "Error binding file: ");
            console::err("Problem file: " + fileLocation);
            return tags;
        }
        // One step is enough: if several rows share the location, only the first one returned
        // counts.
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
        // fileUID is declared outside this block, so the uncopied text outlives the statement.
        if (sqlite3_bind_text(statement.get(), 1, fileUID.c_str(), -1, SQLITE_STATIC) != SQLITE_OK) {
            reportDatabaseError(db, "Error binding fileUID: ");
            console::err("Problem fileUID: " + fileUID);
            return tags;
        }
        while (statement.step() == SQLITE_ROW) tagUIDs.push_back(statement.text(0));
    }
    sortUniqueNumerically(tagUIDs);

    // Kept apart from tags, so a failed look-up returns none of the names already read.
    std::vector<std::string> names;
    if (!runInList(
            db,
            {"SELECT TagName FROM Tags WHERE TagUID IN (",
             "Error preparing query for FileName and FileLocation: ", "Error binding tagUID: ", "Problem tagUID: "},
            tagUIDs, [&](Statement& row) { names.push_back(row.text(0)); }))
        return tags;
    return names;
}

std::vector<std::u16string> DatabaseCalls::getTagUIDsForNames(std::vector<std::string> tagNames) {
    return selectTagUIDs(db, tagNames, "Error preparing query for FileUIDs: ", "Failed to bind filter: ");
}
