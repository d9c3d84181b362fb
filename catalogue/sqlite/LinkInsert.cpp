// The last step of an import's write: the links between the batch's files and
// their folder tags, resolved to keys, kept in "intersect.sql", and stored in
// chunks unless stored already.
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
#include "catalogue/sqlite/ChunkedInsert.h"
#include "catalogue/sqlite/FileKeys.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/Transaction.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"

namespace {

using Uid = sqlite3_int64;
using Link = std::pair<Uid, Uid>;  // FileUID, TagUID

// Per file, the TagUIDs it is linked to or will be by this call. A file has a
// handful of folder tags, so a short list beats a set of pairs.
using LinkedTags = std::unordered_map<Uid, std::vector<Uid>>;

constexpr const char* kIntersectHead = "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES ";

// The batch's links as the one multi-row statement that "intersect.sql" keeps.
std::string intersectStatement(const std::vector<Link>& links) {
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

// The key of each planned file: the one the file insert gave, when it could
// tell them (keysKnown); else each location looked up in Files, read once.
// nullopt when Files cannot be read.
std::optional<std::vector<std::optional<Uid>>> fileKeysOf(sqlite3* db, const BatchPlan& plan,
                                                          const std::vector<long long>& newFileUIDs, bool keysKnown) {
    std::vector<std::optional<Uid>> fileUIDs(plan.files.size());
    if (keysKnown) {
        // Of two rows with one location the later one wins, as a look-up of its own would have it.
        for (std::size_t i = 0; i < plan.files.size(); ++i) fileUIDs[i] = newFileUIDs[plan.lastOfLocation[i]];
        return fileUIDs;
    }
    std::vector<std::string> locations;
    locations.reserve(plan.files.size());
    for (const auto& file : plan.files) locations.push_back(wideToUtf8(file.location));
    const auto stored = storedFileUIDs(db, locations);
    if (!stored) return std::nullopt;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const auto& rows = stored->at(locations[i]);
        if (!rows.empty()) fileUIDs[i] = std::strtoll(rows.back().c_str(), nullptr, 10);
    }
    return fileUIDs;
}

// Every Tags row of each of the names, in TagUID order, from one pass over
// Tags; nullopt when it cannot be prepared.
std::optional<std::vector<std::vector<Uid>>> tagKeysOfNames(sqlite3* db, const std::vector<std::u16string>& names) {
    std::unordered_map<std::string, std::size_t> wanted;
    for (std::size_t k = 0; k < names.size(); ++k) wanted.emplace(wideToUtf8(names[k]), k);
    Statement tags;
    if (!tags.prepare(db, "SELECT TagUID, TagName FROM Tags")) return std::nullopt;
    std::vector<std::vector<Uid>> keys(names.size());
    while (tags.step() == SQLITE_ROW) {
        if (sqlite3_column_type(tags.get(), 1) == SQLITE_NULL) continue;
        const auto found = wanted.find(std::string(tags.bytes(1)));
        if (found != wanted.end()) keys[found->second].push_back(sqlite3_column_int64(tags.get(), 0));
    }
    return keys;
}

// Into tagUIDs: every Tags row whose name is one of the file's planned links
// (plan.links[begin, end)), once, in TagUID order.
void tagKeysOfFile(const BatchPlan& plan, std::size_t begin, std::size_t end,
                   const std::vector<std::vector<Uid>>& tagKeys, std::vector<Uid>& tagUIDs) {
    tagUIDs.clear();
    for (std::size_t k = begin; k < end; ++k) {
        const auto& rows = tagKeys[plan.links[k].tag];
        tagUIDs.insert(tagUIDs.end(), rows.begin(), rows.end());
    }
    std::sort(tagUIDs.begin(), tagUIDs.end());
    tagUIDs.erase(std::unique(tagUIDs.begin(), tagUIDs.end()), tagUIDs.end());
}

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

// Which reading stopped the links from being collected.
enum class CollectFailure { None, FileKeys, TagKeys, StoredLinks };

// The plan's links as keys, in statement order, without those stored already
// (or met twice). Tags and stored links are read only once a file needs them.
CollectFailure collectNewLinks(SqliteStore& store, sqlite3* db, const BatchPlan& plan,
                               const std::vector<long long>& newFileUIDs, std::ofstream& debugLog,
                               std::vector<Link>& links) {
    const bool keysKnown = newFileUIDs.size() == plan.files.size() && plan.lastOfLocation.size() == plan.files.size();
    const auto fileUIDs = fileKeysOf(db, plan, newFileUIDs, keysKnown);
    if (!fileUIDs) return CollectFailure::FileKeys;

    std::optional<std::vector<std::vector<Uid>>> tagKeys;
    // Stored links of the batch's files, then (when keys are looked up, and
    // two entries may meet in one row) those taken here.
    std::optional<LinkedTags> handled;
    std::size_t next = 0;  // the plan's links are grouped by file, in file order
    std::string location;
    std::vector<Uid> tagUIDs;
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const std::size_t begin = next;
        while (next < plan.links.size() && plan.links[next].file == i) ++next;
        platform::utf16ToUtf8(plan.files[i].location, location);
        if (debugLog) debugLog << "Binding file: " << location << '\n';
        const std::optional<Uid> fileUID = (*fileUIDs)[i];
        if (!fileUID) {
            console::err("No file UID found for file: " + wideToUtf8(plan.files[i].name));
            console::err("FileLocation: " + location);
            continue;
        }

        if (!tagKeys && !(tagKeys = tagKeysOfNames(db, plan.linkTagNames))) return CollectFailure::TagKeys;
        tagKeysOfFile(plan, begin, next, *tagKeys, tagUIDs);
        if (tagUIDs.empty()) continue;

        if (!handled) {
            handled.emplace();
            // A new key may still carry links: another program may have
            // deleted a file and left its links behind.
            const bool read = keysKnown ? readLinksOfFiles(db, newFileUIDs.front(), newFileUIDs.back(), *handled)
                                        : readLinksOf(store, *fileUIDs, *handled);
            if (!read) return CollectFailure::StoredLinks;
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
    return CollectFailure::None;
}

void saveIntersectScript(const std::vector<Link>& links) {
    std::ofstream script(diagnostics::pathOf("intersect.sql"), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!script) {
        console::err("Unable to open file for writing.");
    } else {
        script << intersectStatement(links);
    }
}

}  // namespace

bool SqliteStore::insertFileTagIntersections(const BatchPlan& plan, const std::vector<long long>& newFileUIDs) {
    std::ofstream debugLog(diagnostics::pathOf("insertFileTagIntersectionsDebugLog.txt"),
                           std::ios::out | std::ios::app);
    std::vector<Link> links;
    switch (plan.files.empty() ? CollectFailure::None
                               : collectNewLinks(*this, db, plan, newFileUIDs, debugLog, links)) {
        case CollectFailure::None:
            break;
        case CollectFailure::FileKeys:
            reportWriteError("Error preparing query for select getFileUID: ");
            return true;
        case CollectFailure::TagKeys:
            reportWriteError("Error preparing query for select getTagUID: ");
            return true;
        case CollectFailure::StoredLinks:
            report.engineFailed(sqlite3_extended_errcode(db), sqlite3_errmsg(db));
            return true;
    }
    saveIntersectScript(links);
    if (links.empty()) {
        report.err("No valid intersections to insert");
        return false;
    }

    // The links are stored as the saved statement would store them, all or
    // none, in chunks of one multi-row statement: no parameter or length limit
    // applies however large the batch.
    Transaction transaction(db);
    ChunkedInsert insert(db, links.size(), 2);
    if (!insert.prepare([](std::size_t rows) { return std::string(kIntersectHead) + repeated(rows, "(?, ?)", ", "); },
                        [&](const std::string&) { reportWriteError("Failed to prepare statement insertIntersect: "); }))
        return true;
    if (!transaction.begun()) {
        reportWriteError("Failed to insert data: ");
        return true;
    }
    const auto bindLinks = [&](Statement& statement, std::size_t first, std::size_t rows) {
        for (std::size_t k = 0; k < rows; ++k) {
            sqlite3_bind_int64(statement.get(), static_cast<int>(2 * k + 1), links[first + k].first);
            sqlite3_bind_int64(statement.get(), static_cast<int>(2 * k + 2), links[first + k].second);
        }
        return true;
    };
    if (!insert.run(
            bindLinks, [&] { reportWriteError("Failed to insert data: "); }, [](std::size_t) {}))
        return true;
    insert.finalize();
    if (!transaction.commit()) {
        reportWriteError("Failed to insert data: ");
        return true;
    }
    return false;
}
