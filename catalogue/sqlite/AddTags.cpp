// Add Tags on the file store: the typed tags stored where new, and linked to
// every chosen file that is catalogued, in one write.
#include <sqlite3.h>

#include <string>
#include <unordered_set>

#include "core/TextConversion.h"
#include "catalogue/BatchPlan.h"
#include "catalogue/sqlite/FileKeys.h"
#include "catalogue/sqlite/InListQuery.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/WriteScope.h"
#include "core/Console.h"

namespace {

// The look-up's report of the rows found for a path, each "RowValue: " line
// through writeOut; the last row's FileUID is the one used.
template <typename WriteOut>
std::u16string reportFileUIDRows(const std::u16string& filePath, const std::vector<std::string>& rows,
                                 WriteOut writeOut) {
    std::u16string fileUID;
    for (const auto& row : rows) {
        fileUID = utf8ToWide(row);
        writeOut(u"RowValue: " + fileUID);
    }
    if (rows.empty()) console::wideLine(console::Stream::Err, u"No file UID found for file: " + filePath);
    return fileUID;
}

}  // namespace

std::vector<std::u16string> SqliteStore::getTagUIDs(const std::vector<std::u16string>& tags) {
    std::vector<std::string> names;
    names.reserve(tags.size());
    for (const auto& tag : tags) names.push_back(wideToUtf8(tag));
    return selectTagUIDs(db, names, "Error preparing tag query for select: ", "Failed to bind tag: ");
}

std::u16string SqliteStore::getFileUID(const std::u16string& filePath) {
    const char* sql = "SELECT FileUID FROM Files WHERE FileLocation = ?";
    Statement lookup;
    if (!lookup.prepare(db, sql)) {
        reportDatabaseError(db, "Error preparing query for select getFileUID: ");
        report.wideOut(u"Query was: " + utf8ToWide(sql));
        return {};
    }
    const std::string location = wideToUtf8(filePath);
    report.out("UTF8File: " + location);
    if (sqlite3_bind_text(lookup.get(), 1, location.c_str(), -1, SQLITE_STATIC) != SQLITE_OK) {
        reportDatabaseError(db, "Failed to bind file path: ");
        return {};
    }
    std::vector<std::string> rows;
    while (lookup.step() == SQLITE_ROW) rows.push_back(lookup.text(0));
    lookup.finalize();
    return reportFileUIDRows(filePath, rows, [this](const std::u16string& line) { report.wideOut(line); });
}

int SqliteStore::addTags(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths) {
    WriteScope write(*this, "addTags", "no tag was saved");
    // Input that names nothing is refused before the catalogue is touched.
    if (typed.empty()) {
        write.fail("No tag to save: the text holds only commas and blanks.");
        return write.finish();
    }
    if (filePaths.empty()) {
        write.fail("No file to tag: choose one or more files first.");
        return write.finish();
    }
    if (!write.begin()) return write.finish();
    const int code = linkTypedTags(typed, filePaths, write);
    const int landed = write.finish();
    return code != 0 ? code : landed;
}

int SqliteStore::linkTypedTags(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths,
                               WriteScope& write) {
    // Read under the write lock, so a tag another program stored meanwhile is
    // not stored again.
    if (insertTags(newTypedTags(typed, getAllTags()))) return 1;

    const std::vector<std::u16string> tagUIDs = getTagUIDs(typed);
    if (write.failed()) return 1;
    // A typed tag without a stored row cannot be linked, so the command must
    // not report success.
    if (tagUIDs.size() < std::unordered_set<std::u16string>(typed.begin(), typed.end()).size()) {
        write.fail("The tags could not be stored; no tag was saved.");
        return 1;
    }

    Statement insert;
    if (!insert.prepare(db, "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES (?, ?);")) {
        reportWriteError("Failed to prepare statement insertIntersect: ");
        return 1;
    }
    // One pass over Files answers every chosen path, instead of a scan of the
    // unindexed locations per path; the console shows what each look-up would.
    std::vector<std::string> locations;
    locations.reserve(filePaths.size());
    for (const auto& path : filePaths) locations.push_back(wideToUtf8(path));
    const auto resolved = storedFileUIDs(db, locations);
    std::size_t linkedFiles = 0;
    for (std::size_t i = 0; i < filePaths.size(); ++i) {
        const std::u16string& path = filePaths[i];
        std::u16string fileUID;
        if (resolved) {
            report.out("UTF8File: " + locations[i]);
            fileUID = reportFileUIDRows(path, resolved->at(locations[i]),
                                        [this](const std::u16string& line) { report.wideOut(line); });
        } else {
            fileUID = getFileUID(path);  // reports the failure as a look-up of its own does
        }
        if (fileUID.empty()) {
            console::wideLine(console::Stream::Err, u"No FileUID found for file: " + path);
            continue;
        }
        report.wideOut(u"FileUID: " + fileUID);
        for (const auto& tagUID : tagUIDs) {
            int code = sqlite3_bind_text16(insert.get(), 1, fileUID.c_str(), -1, SQLITE_STATIC);
            if (code != SQLITE_OK) {
                reportWriteError("Failed to bind fileUID: ");
                return code;
            }
            code = sqlite3_bind_text16(insert.get(), 2, tagUID.c_str(), -1, SQLITE_STATIC);
            if (code != SQLITE_OK) {
                reportWriteError("Failed to bind tagUID: ");
                return code;
            }
            code = insert.step();
            // A file that carries the tag already keeps its link; the other
            // pairs are still made.
            const bool alreadyLinked =
                code == SQLITE_CONSTRAINT && sqlite3_extended_errcode(db) == SQLITE_CONSTRAINT_PRIMARYKEY;
            if (code != SQLITE_DONE && !alreadyLinked) {
                reportWriteError("Failed to execute statement: ");
                return code;
            }
            insert.reset();
        }
        ++linkedFiles;
    }
    if (linkedFiles == 0) {
        write.fail("None of the chosen files is in the catalogue; no tag was saved.");
        return 1;
    }
    return 0;
}
