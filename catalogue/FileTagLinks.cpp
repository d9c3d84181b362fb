// Links between files and tags: the folder tags of an import batch, and the
// tags typed into the Add Tags dialog.
#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/TextConversion.h"
#include "catalogue/BatchPlan.h"
#include "catalogue/SqliteStore.h"
#include "catalogue/InListQuery.h"
#include "catalogue/Statement.h"
#include "catalogue/Transaction.h"
#include "catalogue/WriteScope.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"

namespace {

using Uid = sqlite3_int64;

// Per file, the TagUIDs it is linked to or will be by this call. A file has a
// handful of folder tags, so a short list beats a set of pairs.
using LinkedTags = std::unordered_map<Uid, std::vector<Uid>>;

std::string_view columnBytes(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text == nullptr ? std::string_view() : std::string_view(text, sqlite3_column_bytes(statement, column));
}

constexpr const char* kIntersectHead = "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ";
constexpr std::size_t kLinkRowsPerStatement = 256;

// The batch's links as the one multi-row statement that "intersect.sql" keeps.
std::string intersectStatement(const std::vector<std::pair<Uid, Uid>>& links) {
    std::string sql = kIntersectHead;
    sql.reserve(sql.size() + links.size() * 24 + 1);
    // A million links for a large library: the numbers are written in place.
    const auto append = [&sql](Uid value) {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        sql.append(digits, end);
    };
    bool first = true;
    for (const auto& [file, tag] : links) {
        sql += first ? "('" : ", ('";
        append(file);
        sql += "', '";
        append(tag);
        sql += "')";
        first = false;
    }
    sql += ';';
    return sql;
}

// Every FileUID stored for each of the locations (UTF-8), in FileUID order,
// from one pass over Files; nullopt when Files cannot be read.
std::optional<std::unordered_map<std::string_view, std::vector<std::string>>> storedFileUIDs(
    sqlite3* db, const std::vector<std::string>& locations) {
    Statement files;
    if (!files.prepare(db, "SELECT FileUID, FileLocation FROM Files")) return std::nullopt;
    std::unordered_map<std::string_view, std::vector<std::string>> uids;
    for (const auto& location : locations) uids.emplace(location, std::vector<std::string>());
    while (files.step() == SQLITE_ROW) {
        const auto found = uids.find(columnBytes(files.get(), 1));
        if (found != uids.end()) found->second.push_back(files.text(0));
    }
    return uids;
}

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

bool SqliteStore::readLinks(const std::function<void(long long, long long)>& onRow, const char* failurePrefix) {
    return readEveryRow(
        db, "SELECT FileUID, TagUID FROM FileTagIntersection", failurePrefix,
        [&](const Statement& row) { onRow(sqlite3_column_int64(row.get(), 0), sqlite3_column_int64(row.get(), 1)); });
}

namespace {

constexpr const char* kCheckIntersectionPrefix =
    "Error preparing query to check for existing intersection checkIntersection: ";

// The stored links of the files keyed first to last, through the link
// table's key; false (reported) when they cannot be read whole.
bool readLinksOfFiles(sqlite3* db, Uid first, Uid last, LinkedTags& linked) {
    Statement range;
    if (!range.prepare(db, "SELECT FileUID, TagUID FROM FileTagIntersection WHERE FileUID BETWEEN ?1 AND ?2")) {
        reportDatabaseError(db, kCheckIntersectionPrefix);
        return false;
    }
    sqlite3_bind_int64(range.get(), 1, first);
    sqlite3_bind_int64(range.get(), 2, last);
    int code = SQLITE_ROW;
    while ((code = range.step()) == SQLITE_ROW)
        linked[sqlite3_column_int64(range.get(), 0)].push_back(sqlite3_column_int64(range.get(), 1));
    if (code != SQLITE_DONE) {
        reportDatabaseError(db, kCheckIntersectionPrefix);
        return false;
    }
    return true;
}

// The stored links of the files keyed in fileUIDs, from one pass over the link table.
bool readLinksOf(SqliteStore& store, const std::vector<std::optional<Uid>>& fileUIDs, LinkedTags& linked) {
    std::unordered_set<Uid> batchFiles;
    for (const auto& uid : fileUIDs) {
        if (uid) batchFiles.insert(*uid);
    }
    linked.reserve(batchFiles.size());
    return store.readLinks(
        [&](long long file, long long tag) {
            if (batchFiles.count(file) != 0) linked[file].push_back(tag);
        },
        kCheckIntersectionPrefix);
}

}  // namespace

bool SqliteStore::insertFileTagIntersections(const BatchPlan& plan, const std::vector<long long>& newFileUIDs) {
    std::ofstream debugLog(diagnostics::pathOf("insertFileTagIntersectionsDebugLog.txt"),
                           std::ios::out | std::ios::app);
    std::vector<std::pair<Uid, Uid>> links;  // new links, in statement order

    if (!plan.files.empty()) {
        // The keys the file insert gave, when it could tell them; else each
        // location is looked up in Files, read once (locations have no index).
        const bool keysKnown =
            newFileUIDs.size() == plan.files.size() && plan.lastOfLocation.size() == plan.files.size();
        std::vector<std::optional<Uid>> fileUIDs(plan.files.size());
        if (keysKnown) {
            // Of two rows with one location the later one wins, as a look-up of its own would have it.
            for (std::size_t i = 0; i < plan.files.size(); ++i) fileUIDs[i] = newFileUIDs[plan.lastOfLocation[i]];
        } else {
            std::vector<std::string> locations;
            locations.reserve(plan.files.size());
            for (const auto& file : plan.files) locations.push_back(wideToUtf8(file.location));
            const auto stored = storedFileUIDs(db, locations);
            if (!stored) {
                reportWriteError("Error preparing query for select getFileUID: ");
                return true;
            }
            for (std::size_t i = 0; i < plan.files.size(); ++i) {
                const auto& rows = stored->at(locations[i]);
                if (!rows.empty()) fileUIDs[i] = std::strtoll(rows.back().c_str(), nullptr, 10);
            }
        }

        // Every Tags row of each planned name, in TagUID order (the rows of
        // one name, then of the next: sorted per file below).
        std::optional<std::vector<std::vector<Uid>>> tagUIDsOfName;
        // Stored links of the batch's files, then (when keys are looked up,
        // and two entries may meet in one row) those taken here.
        std::optional<LinkedTags> handled;
        std::size_t next = 0;  // the plan's links are grouped by file, in file order
        std::string location;
        std::vector<Uid> tagUIDs;
        for (std::size_t i = 0; i < plan.files.size(); ++i) {
            const std::size_t begin = next;
            while (next < plan.links.size() && plan.links[next].file == i) ++next;
            platform::utf16ToUtf8(plan.files[i].location, location);
            if (debugLog) debugLog << "Binding file: " << location << '\n';
            const std::optional<Uid> fileUID = fileUIDs[i];
            if (!fileUID) {
                console::err("No file UID found for file: " + wideToUtf8(plan.files[i].name));
                console::err("FileLocation: " + location);
                continue;
            }

            if (!tagUIDsOfName) {
                std::unordered_map<std::string, std::size_t> wanted;
                for (std::size_t k = 0; k < plan.linkTagNames.size(); ++k)
                    wanted.emplace(wideToUtf8(plan.linkTagNames[k]), k);
                Statement tags;
                if (!tags.prepare(db, "SELECT TagUID, TagName FROM Tags")) {
                    reportWriteError("Error preparing query for select getTagUID: ");
                    return true;
                }
                tagUIDsOfName.emplace(plan.linkTagNames.size());
                while (tags.step() == SQLITE_ROW) {
                    if (sqlite3_column_type(tags.get(), 1) == SQLITE_NULL) continue;
                    const auto found = wanted.find(std::string(tags.bytes(1)));
                    if (found != wanted.end())
                        (*tagUIDsOfName)[found->second].push_back(sqlite3_column_int64(tags.get(), 0));
                }
            }
            // Every Tags row whose name is one of the file's, once, in TagUID order.
            tagUIDs.clear();
            for (std::size_t k = begin; k < next; ++k) {
                const auto& rows = (*tagUIDsOfName)[plan.links[k].tag];
                tagUIDs.insert(tagUIDs.end(), rows.begin(), rows.end());
            }
            std::sort(tagUIDs.begin(), tagUIDs.end());
            tagUIDs.erase(std::unique(tagUIDs.begin(), tagUIDs.end()), tagUIDs.end());
            if (tagUIDs.empty()) continue;

            if (!handled) {
                handled.emplace();
                // A new key may still carry links: another program may have
                // deleted a file and left its links behind.
                const bool read = keysKnown ? readLinksOfFiles(db, newFileUIDs.front(), newFileUIDs.back(), *handled)
                                            : readLinksOf(*this, fileUIDs, *handled);
                if (!read) {
                    report.engineFailed(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
                    return true;
                }
            }
            std::vector<Uid>* linked = nullptr;
            if (keysKnown) {
                // Each key is one location's, linked once: only stored links can meet it.
                const auto found = handled->find(*fileUID);
                if (found != handled->end()) linked = &found->second;
            } else {
                linked = &(*handled)[*fileUID];
            }
            for (const Uid tag : tagUIDs) {
                if (linked != nullptr) {
                    if (std::find(linked->begin(), linked->end(), tag) != linked->end()) continue;
                    linked->push_back(tag);
                }
                links.emplace_back(*fileUID, tag);
            }
        }
    }

    {
        std::ofstream script(diagnostics::pathOf("intersect.sql"), std::ios::out | std::ios::trunc | std::ios::binary);
        if (!script) {
            console::err("Unable to open file for writing.");
        } else {
            script << intersectStatement(links);
        }
    }
    if (links.empty()) {
        report.err("No valid intersections to insert");
        return false;
    }

    // The links are stored as the saved statement would store them, all or
    // none, but through one prepared row statement: no parameter or length
    // limit applies however large the batch.
    // A few hundred rows per statement: one step stores them all, where a
    // row statement would cost a step and a reset per link (a million of them
    // for a large library). Every statement stays far below any limit.
    Transaction transaction(db);
    const std::size_t rowsPerStatement =
        std::min({kLinkRowsPerStatement, std::max<std::size_t>(1, parameterLimit(db) / 2), links.size()});
    const std::size_t lastRows =
        links.size() % rowsPerStatement == 0 ? rowsPerStatement : links.size() % rowsPerStatement;
    Statement full;
    Statement last;
    const auto prepareRows = [&](Statement& statement, std::size_t rows) {
        if (statement.prepare(db, std::string(kIntersectHead) + repeated(rows, "(?, ?)", ", "))) return true;
        reportWriteError("Failed to prepare statement insertIntersect: ");
        return false;
    };
    if (!prepareRows(full, rowsPerStatement) || (lastRows != rowsPerStatement && !prepareRows(last, lastRows)))
        return true;
    if (!transaction.begun()) {
        reportWriteError("Failed to insert data: ");
        return true;
    }
    for (std::size_t first = 0; first < links.size(); first += rowsPerStatement) {
        const std::size_t rows = std::min(rowsPerStatement, links.size() - first);
        Statement& insert = rows == rowsPerStatement ? full : last;
        for (std::size_t k = 0; k < rows; ++k) {
            sqlite3_bind_int64(insert.get(), static_cast<int>(2 * k + 1), links[first + k].first);
            sqlite3_bind_int64(insert.get(), static_cast<int>(2 * k + 2), links[first + k].second);
        }
        if (insert.step() != SQLITE_DONE) {
            reportWriteError("Failed to insert data: ");
            return true;
        }
        insert.reset();
    }
    full.finalize();
    last.finalize();
    if (!transaction.commit()) {
        reportWriteError("Failed to insert data: ");
        return true;
    }
    return false;
}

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
