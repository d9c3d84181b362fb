// The file store's tag edits (remove, rename, merge, delete, undo) and the
// readings their windows need. Each edit is one WriteScope and records the
// rows it changed; none relies on an index the file lacks (there is none on
// names or locations), so each reads a table once rather than row by row.
#include <sqlite3.h>

#include <unordered_map>
#include <unordered_set>

#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/WriteScope.h"
#include "core/TextConversion.h"

namespace {

// Binds the values to ?1, ?2, ... and steps once; the engine's code.
int runOnce(Statement& statement, std::initializer_list<long long> values) {
    int index = 0;
    // Binds only as many parameters as there are values. Bindings outlive a reset, so a caller may
    // bind a name at ?2 beforehand and pass just the key for ?1.
    for (const long long value : values) sqlite3_bind_int64(statement.get(), ++index, value);
    const int code = statement.step();
    // Makes the statement ready to bind again, and closes a SELECT that was left on its first row.
    // The step's code is already saved.
    statement.reset();
    return code;
}

// Leaves the record empty unless the edit landed: a record of rows that
// were rolled back must never be undone.
class RecordIfLanded {
public:
    // Empties the caller's record at once, so rows of an earlier edit cannot mix with this one's.
    RecordIfLanded(TagChange& change, TagChange::Kind kind) : change(change), kind(kind) { change = TagChange{kind}; }
    ~RecordIfLanded() {
        if (!landed) change = TagChange{kind};
    }
    // An edit keeps its record only by leaving through here. One that returns write.finish()
    // directly has the record emptied by the destructor, even after rows were pushed.
    int finish(WriteScope& write) {
        const int result = write.finish();
        landed = result == kCatalogueDone;
        return result;
    }

private:
    TagChange& change;
    TagChange::Kind kind;
    bool landed = false;
};

// The keys of the Tags rows named `name` (the file may hold a name twice).
bool tagUIDsNamed(sqlite3* db, const std::string& name, std::vector<long long>& uids) {
    Statement statement;
    // Key order makes front() the lowest key, which dropTag takes as the target of a merge.
    if (!statement.prepare(db, "SELECT TagUID FROM Tags WHERE TagName = ? ORDER BY TagUID")) return false;
    // The engine keeps the pointer without copying; name outlives the statement, so that holds.
    sqlite3_bind_text(statement.get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
    int code = SQLITE_ROW;
    while ((code = statement.step()) == SQLITE_ROW) uids.push_back(sqlite3_column_int64(statement.get(), 0));
    // Anything but SQLITE_DONE means the scan was cut short, and a partial list must not pass for
    // the whole.
    return code == SQLITE_DONE;
}

// The files linked to the tag, in key order.
bool filesOfTag(sqlite3* db, long long tagUID, std::vector<long long>& files) {
    // Collects the keys before returning, so dropTag changes the link table with no scan of it
    // still open.
    Statement statement;
    if (!statement.prepare(db, "SELECT FileUID FROM FileTagIntersection WHERE TagUID = ? ORDER BY FileUID"))
        return false;
    sqlite3_bind_int64(statement.get(), 1, tagUID);
    int code = SQLITE_ROW;
    while ((code = statement.step()) == SQLITE_ROW) files.push_back(sqlite3_column_int64(statement.get(), 0));
    return code == SQLITE_DONE;
}

std::string quoted(const std::string& name) {
    // For messages only; the SQL here receives names as bound parameters.
    return "\"" + name + "\"";
}

}  // namespace

// Turns names and locations into keys with one pass over each table, then deletes link by link.
// Three files and two tags make six deletes. A name or location the catalogue does not hold yields
// no key and is passed over without an error.
int SqliteStore::removeTagsFromFiles(const std::vector<std::string>& tagNames,
                                     const std::vector<std::string>& fileLocations, TagChange& change) {
    RecordIfLanded record(change, TagChange::Kind::RemoveTags);
    WriteScope write(*this, "removeTags", "no tag was removed");
    if (!write.begin()) return write.finish();
    // The sets hold views into the caller's strings, so a row's bytes can be looked up without
    // building a string for each row.
    const std::unordered_set<std::string_view> names(tagNames.begin(), tagNames.end());
    const std::unordered_set<std::string_view> locations(fileLocations.begin(), fileLocations.end());
    std::vector<long long> tagUIDs, fileUIDs;
    if (!readTagRows([&](long long uid, std::string_view name) {
            if (names.count(name) != 0) tagUIDs.push_back(uid);
        }) ||
        !readEveryRow(db, "SELECT FileUID, FileLocation FROM Files",
                      "Failed to read files (removeTags): ", [&](Statement& row) {
                          if (locations.count(row.bytes(1)) != 0)
                              fileUIDs.push_back(sqlite3_column_int64(row.get(), 0));
                      })) {
        reportWriteError("Failed to read the catalogue (removeTags): ");
        return write.finish();
    }
    Statement unlink;
    if (!unlink.prepare(db, "DELETE FROM FileTagIntersection WHERE FileUID = ?1 AND TagUID = ?2;")) {
        reportWriteError("Failed to prepare statement removeTags: ");
        return write.finish();
    }
    for (const long long file : fileUIDs) {
        for (const long long tag : tagUIDs) {
            if (runOnce(unlink, {file, tag}) != SQLITE_DONE) {
                reportWriteError("Failed to remove a tag (removeTags): ");
                return write.finish();
            }
            // One delete per pair lets sqlite3_changes tell whether that link existed: 1 if it
            // did, 0 if not. Recording the others too would make undo create links that were never
            // there.
            if (sqlite3_changes(db) > 0) change.removedLinks.push_back({file, tag});
        }
    }
    report.out("Removed " + std::to_string(change.removedLinks.size()) + " tag links.", WriteReport::Line::Landed);
    return record.finish(write);
}

// Renames every row that holds the old name, as there may be several, and records each by its key.
// A missing old name or an occupied new one ends the edit before any row is changed.
int SqliteStore::renameTag(const std::string& from, const std::string& to, TagChange& change) {
    RecordIfLanded record(change, TagChange::Kind::Rename);
    WriteScope write(*this, "renameTag", "the tag was not renamed");
    if (!write.begin()) return write.finish();
    std::vector<long long> fromUIDs, toUIDs;
    if (!tagUIDsNamed(db, from, fromUIDs) || !tagUIDsNamed(db, to, toUIDs)) {
        reportWriteError("Failed to look up the tag (renameTag): ");
        return write.finish();
    }
    // Tested before the clash below, so an absent tag is reported as missing even when the new
    // name is taken.
    if (fromUIDs.empty()) {
        write.fail(("No tag is named " + quoted(from) +
                    " any more (another program renamed or deleted it); "
                    "the tag was not renamed.")
                       .c_str());
        return write.finish();
    }
    // Going on would leave two tags under one name; joining them is what mergeTag does.
    if (!toUIDs.empty() || from == to) {
        write.fail(("A tag named " + quoted(to) + " exists already; the tag was not renamed.").c_str());
        return write.finish();
    }
    Statement update;
    if (!update.prepare(db, "UPDATE Tags SET TagName = ?2 WHERE TagUID = ?1;")) {
        reportWriteError("Failed to prepare statement renameTag: ");
        return write.finish();
    }
    // Bound once for the whole loop, since runOnce's reset keeps it and only ?1 changes from row
    // to row.
    sqlite3_bind_text(update.get(), 2, to.c_str(), static_cast<int>(to.size()), SQLITE_STATIC);
    for (const long long uid : fromUIDs) {
        if (runOnce(update, {uid}) != SQLITE_DONE) {
            reportWriteError("Failed to rename the tag (renameTag): ");
            return write.finish();
        }
        // Pushed as each row succeeds; if a later row fails, the early return drops the whole
        // record.
        change.renamed.push_back({uid, from, to});
    }
    report.out("Renamed tag " + quoted(from) + " to " + quoted(to) + ".", WriteReport::Line::Landed);
    return record.finish(write);
}

int SqliteStore::mergeTag(const std::string& from, const std::string& into, TagChange& change) {
    // The pointer is what tells dropTag to merge; deleteTag passes null.
    return dropTag(from, &into, change);
}

int SqliteStore::deleteTag(const std::string& name, TagChange& change) {
    return dropTag(name, nullptr, change);
}

// Shared body of merge and delete, where a null into means delete. For each row of the name it
// records the links, carries them to the target when merging, then removes the links and the row.
// If the old tag is on files 1, 2 and 3 and the target on 2, removedLinks gets three entries and
// addedLinks two, for files 1 and 3.
int SqliteStore::dropTag(const std::string& name, const std::string* into, TagChange& change) {
    const TagChange::Kind kind = into != nullptr ? TagChange::Kind::Merge : TagChange::Kind::Delete;
    RecordIfLanded record(change, kind);
    WriteScope write(*this, into != nullptr ? "mergeTag" : "deleteTag",
                     into != nullptr ? "the tags were not merged" : "the tag was not deleted");
    if (!write.begin()) return write.finish();
    std::vector<long long> uids, intoUIDs;
    if (!tagUIDsNamed(db, name, uids) || (into != nullptr && !tagUIDsNamed(db, *into, intoUIDs))) {
        reportWriteError("Failed to look up the tag (dropTag): ");
        return write.finish();
    }
    if (uids.empty() || (into != nullptr && intoUIDs.empty())) {
        // When both names are absent, the message names the tag to be dropped.
        const std::string& missing = uids.empty() ? name : *into;
        write.fail(("No tag is named " + quoted(missing) + " any more (another program renamed or deleted it); " +
                    (into != nullptr ? "the tags were not merged." : "the tag was not deleted."))
                       .c_str());
        return write.finish();
    }
    // Source and target would be the same rows here: the loop would find every file already
    // carrying the target, add nothing, and then delete the tag with its links.
    if (into != nullptr && name == *into) {
        write.fail("A tag cannot be merged into itself; the tags were not merged.");
        return write.finish();
    }
    // The links the merge adds: the files of the old tag that lack the new one.
    std::unordered_set<long long> carryingInto;
    if (into != nullptr) {
        std::vector<long long> files;
        // Links move to the target's lowest key only, so only that row's files count as already
        // carrying it.
        if (!filesOfTag(db, intoUIDs.front(), files)) {
            reportWriteError("Failed to read links (mergeTag): ");
            return write.finish();
        }
        carryingInto.insert(files.begin(), files.end());
    }
    Statement link, unlinkAll, deleteRow;
    // For a delete, link stays unprepared; the loop skips its use in that case.
    if ((into != nullptr && !link.prepare(db, "INSERT INTO FileTagIntersection (FileUID, TagUID) VALUES (?1, ?2);")) ||
        !unlinkAll.prepare(db, "DELETE FROM FileTagIntersection WHERE TagUID = ?1;") ||
        !deleteRow.prepare(db, "DELETE FROM Tags WHERE TagUID = ?1;")) {
        reportWriteError("Failed to prepare statement dropTag: ");
        return write.finish();
    }
    for (const long long uid : uids) {
        std::vector<long long> files;
        if (!filesOfTag(db, uid, files)) {
            reportWriteError("Failed to read links (dropTag): ");
            return write.finish();
        }
        for (const long long file : files) {
            // Recorded whether or not the link is carried over, because undo needs every link the
            // old tag had.
            change.removedLinks.push_back({file, uid});
            // The insert is test and note in one. It fails for a file that had the target before,
            // and also for one that got it from an earlier row of the old name: with rows 5 and 6
            // both on file 1, row 5 adds the link and row 6 skips it. A second insert of the same
            // pair would break the link table's primary key.
            if (into == nullptr || !carryingInto.insert(file).second) continue;
            if (runOnce(link, {file, intoUIDs.front()}) != SQLITE_DONE) {
                reportWriteError("Failed to move a link (mergeTag): ");
                return write.finish();
            }
            change.addedLinks.push_back({file, intoUIDs.front()});
        }
        // Links go before the row, so none is left pointing at a missing tag; if removing them
        // fails, the row is not touched.
        if (runOnce(unlinkAll, {uid}) != SQLITE_DONE || runOnce(deleteRow, {uid}) != SQLITE_DONE) {
            reportWriteError("Failed to delete the tag (dropTag): ");
            return write.finish();
        }
        change.removedTags.push_back({uid, name});
    }
    report.out(into != nullptr ? "Merged tag " + quoted(name) + " into " + quoted(*into) + "."
                               : "Deleted tag " + quoted(name) + ".",
               WriteReport::Line::Landed);
    return record.finish(write);
}

// Plays the record back in an order that matters. Deleted tags return before their links, which
// need the keys they came back under, and added links go before added tags, which would otherwise
// look used. Whatever other programs have changed since is counted as a shortfall and does not
// stop the undo; an engine error ends it.
int SqliteStore::undoTagChange(const TagChange& change, UndoShortfall& shortfall) {
    shortfall = UndoShortfall{};
    WriteScope write(*this, "undoTagChange", "nothing was undone");
    if (!write.begin()) return write.finish();
    // Counted apart from the caller's shortfall, which is filled only once the undo has landed.
    UndoShortfall missed;
    Statement rename, tagExists, nameTaken, insertTag, insertNewTag, unlink, fileExists, link, dropUnused;
    if (!rename.prepare(db,
                        "UPDATE Tags SET TagName = ?2 WHERE TagUID = ?1 AND TagName = ?3 AND NOT EXISTS "
                        "(SELECT 1 FROM Tags WHERE TagName = ?2);") ||
        !tagExists.prepare(db, "SELECT 1 FROM Tags WHERE TagUID = ?1;") ||
        !nameTaken.prepare(db, "SELECT 1 FROM Tags WHERE TagName = ?1;") ||
        !insertTag.prepare(db, "INSERT INTO Tags (TagUID, TagName) VALUES (?1, ?2);") ||
        !insertNewTag.prepare(db, "INSERT INTO Tags (TagName) VALUES (?1);") ||
        !unlink.prepare(db, "DELETE FROM FileTagIntersection WHERE FileUID = ?1 AND TagUID = ?2;") ||
        !fileExists.prepare(db, "SELECT 1 FROM Files WHERE FileUID = ?1;") ||
        !link.prepare(db, "INSERT OR IGNORE INTO FileTagIntersection (FileUID, TagUID) VALUES (?1, ?2);") ||
        !dropUnused.prepare(db,
                            "DELETE FROM Tags WHERE TagUID = ?1 AND TagName = ?2 AND NOT EXISTS (SELECT 1 FROM "
                            "FileTagIntersection WHERE TagUID = ?1);")) {
        reportWriteError("Failed to prepare statement undoTagChange: ");
        return write.finish();
    }
    const auto bindName = [](Statement& statement, int index, const std::string& name) {
        // The engine copies the name, so the binding does not depend on the record's strings
        // staying in place.
        sqlite3_bind_text(statement.get(), index, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    };
    const auto failed = [&](const char* prefix) {
        reportWriteError(prefix);
        return write.finish();
    };

    for (const auto& renaming : change.renamed) {
        bindName(rename, 2, renaming.from);
        bindName(rename, 3, renaming.to);
        if (runOnce(rename, {renaming.tagUID}) != SQLITE_DONE) return failed("Failed to rename back (undo): ");
        // No row changed: the tag is gone, has been renamed again, or its old name is in use.
        if (sqlite3_changes(db) == 0) ++missed.namesNotRestored;
    }

    // A deleted tag comes back under its old key when that is free, else under
    // a new one; its links follow it. Its name taken meanwhile: it stays gone.
    std::unordered_map<long long, long long> restoredKey;
    for (const auto& row : change.removedTags) {
        bindName(nameTaken, 1, row.name);
        // The name is already bound, so no values are passed. SQLITE_ROW means taken, SQLITE_DONE
        // free, anything else an error, which is tested below together with the key's look-up.
        const int taken = runOnce(nameTaken, {});
        if (taken == SQLITE_ROW) {
            ++missed.tagsNotRestored;
            continue;
        }
        const int keyTaken = runOnce(tagExists, {row.tagUID});
        if (taken != SQLITE_DONE || (keyTaken != SQLITE_ROW && keyTaken != SQLITE_DONE))
            return failed("Failed to read tags (undo): ");
        // Say tag 7 was deleted and another program's tag now has key 7. The row is then inserted
        // without a key, gets perhaps 12, and restoredKey maps 7 to 12, so a recorded link of file
        // 3 to 7 returns as 3 to 12.
        Statement& insert = keyTaken == SQLITE_ROW ? insertNewTag : insertTag;
        // The name is the only parameter of insertNewTag but the second of insertTag, after the
        // key.
        bindName(insert, keyTaken == SQLITE_ROW ? 1 : 2, row.name);
        if (runOnce(insert, keyTaken == SQLITE_ROW ? std::initializer_list<long long>{}
                                                   : std::initializer_list<long long>{row.tagUID}) != SQLITE_DONE)
            return failed("Failed to restore a tag (undo): ");
        // The new key has to be read here, before another insert on this connection replaces it.
        restoredKey[row.tagUID] = keyTaken == SQLITE_ROW ? sqlite3_last_insert_rowid(db) : row.tagUID;
    }

    for (const auto& added : change.addedLinks) {
        // A link that is already gone still ends in SQLITE_DONE, so it is neither an error nor a
        // shortfall.
        if (runOnce(unlink, {added.fileUID, added.tagUID}) != SQLITE_DONE) return failed("Failed to unlink (undo): ");
    }

    // Tells links of deleted tags from links of tags that stayed. The former must go through
    // restoredKey, as their old key may now belong to an unrelated tag; the latter, as after
    // removeTagsFromFiles, keep the recorded key.
    std::unordered_set<long long> removedTagKeys;
    for (const auto& row : change.removedTags) removedTagKeys.insert(row.tagUID);
    for (const auto& removed : change.removedLinks) {
        long long tag = removed.tagUID;
        if (removedTagKeys.count(tag) != 0) {
            const auto found = restoredKey.find(tag);
            // The tag was not restored because its name was taken, so each of its links counts as
            // missed.
            if (found == restoredKey.end()) {
                ++missed.linksNotRestored;
                continue;
            }
            tag = found->second;
        }
        // Both ends are looked up first, so that a link to a file or tag deleted meanwhile is
        // counted as missed and not inserted. A link that someone has already put back is ignored
        // by the insert and counts as restored.
        const int file = runOnce(fileExists, {removed.fileUID});
        const int tagThere = runOnce(tagExists, {tag});
        if ((file != SQLITE_ROW && file != SQLITE_DONE) || (tagThere != SQLITE_ROW && tagThere != SQLITE_DONE))
            return failed("Failed to read the catalogue (undo): ");
        if (file != SQLITE_ROW || tagThere != SQLITE_ROW) {
            ++missed.linksNotRestored;
            continue;
        }
        if (runOnce(link, {removed.fileUID, tag}) != SQLITE_DONE) return failed("Failed to relink (undo): ");
    }

    // A tag the change created goes only if no file carries it now: another
    // program's link keeps it.
    for (const auto& row : change.addedTags) {
        // The delete also asks for the recorded name, so a tag renamed since the change is left
        // alone.
        bindName(dropUnused, 2, row.name);
        if (runOnce(dropUnused, {row.tagUID}) != SQLITE_DONE) return failed("Failed to delete a tag (undo): ");
        // No row deleted can mean the tag is in use or already gone. Looking up the name separates
        // the two, and only a name still present counts as kept.
        if (sqlite3_changes(db) == 0) {
            bindName(nameTaken, 1, row.name);
            if (runOnce(nameTaken, {}) == SQLITE_ROW) ++missed.tagsKept;
        }
    }
    report.out("Undid the last tag change.", WriteReport::Line::Landed);
    const int result = write.finish();
    // After a failed finish the shortfall stays empty, since nothing was undone that could fall
    // short.
    if (result == kCatalogueDone) shortfall = missed;
    return result;
}

// Joins the three tables in memory: locations to file keys, links to counts per tag key, then keys
// to names. With files 1 and 2 chosen and links 1-5, 2-5, 2-6 and 3-5, tag 5 counts 2 and tag 6
// counts 1. Tags on none of the files are absent, and the order is by key. A failed reading also
// gives an empty list.
std::vector<TagCount> SqliteStore::tagCountsOfFiles(const std::vector<std::string>& fileLocations) {
    std::vector<TagCount> counts;
    Transaction snapshot(db);  // the three readings see one catalogue
    const std::unordered_set<std::string_view> locations(fileLocations.begin(), fileLocations.end());
    std::unordered_set<long long> chosen;
    std::unordered_map<long long, long long> perTag;
    std::vector<std::pair<long long, std::string>> names;
    if (!readEveryRow(db, "SELECT FileUID, FileLocation FROM Files", "Error reading files for tagCounts: ",
                      [&](Statement& row) {
                          if (locations.count(row.bytes(1)) != 0) chosen.insert(sqlite3_column_int64(row.get(), 0));
                      }) ||
        !readLinks(
            [&](long long file, long long tag) {
                if (chosen.count(file) != 0) ++perTag[tag];
            },
            "Error reading links for tagCounts: ") ||
        !readTagRows([&](long long uid, std::string_view name) {
            // Asks with count(), because perTag[uid] would add a zero entry for each tag not in
            // use.
            if (perTag.count(uid) != 0) names.emplace_back(uid, std::string(name));
        }))
        return counts;
    for (auto& [uid, name] : names) counts.push_back({std::move(name), perTag[uid]});
    return counts;
}

// Gives 0 for a tag that no file carries, and -1 both when no tag has the name and when the query
// fails. Files are counted DISTINCT, so a file linked to two rows of the same name counts once.
long long SqliteStore::filesCarryingTag(const std::string& name) {
    Statement statement;
    if (!statement.prepare(db,
                           "SELECT (SELECT count(*) FROM Tags WHERE TagName = ?1), (SELECT count(DISTINCT FileUID) "
                           "FROM FileTagIntersection WHERE TagUID IN (SELECT TagUID FROM Tags WHERE TagName = ?1));")) {
        reportDatabaseError(db, "Error preparing query filesCarryingTag: ");
        return -1;
    }
    sqlite3_bind_text(statement.get(), 1, name.c_str(), static_cast<int>(name.size()), SQLITE_STATIC);
    if (statement.step() != SQLITE_ROW) {
        reportDatabaseError(db, "Error reading filesCarryingTag: ");
        return -1;
    }
    if (sqlite3_column_int64(statement.get(), 0) == 0) return -1;
    return sqlite3_column_int64(statement.get(), 1);
}

// Hands out rows in key order. The name is a view into the current row, so a callback that keeps
// it must copy it.
bool SqliteStore::readTagRows(const std::function<void(long long, std::string_view)>& onRow) {
    return readEveryRow(db, "SELECT TagUID, TagName FROM Tags ORDER BY TagUID",
                        "Error reading tags: ", [&](Statement& row) {
                            // A NULL name would read as empty text and pass for a tag with an
                            // empty name.
                            if (sqlite3_column_type(row.get(), 1) != SQLITE_NULL)
                                onRow(sqlite3_column_int64(row.get(), 0), row.bytes(1));
                        });
}

// One look-up per name in the link table's primary-key index for each file,
// as "any" makes them, stopping at the first name the file lacks: "all" costs
// no more than "any" for the same names. So many names that the chain of
// look-ups grows too deep for the engine are counted per file instead.
std::string SqliteStore::filesByAllTagsSql(std::size_t names) {
    // Up to 64 names are chained; 65 take the counted form. Both number their parameters ?1 to ?n,
    // so the caller binds them the same way.
    constexpr std::size_t kChained = 64;
    std::string sql = "SELECT FileName, FileLocation FROM Files WHERE ";
    // Expects at least one name: with none, nothing would stand between WHERE and ORDER BY.
    // readFilesByAllTags returns before that.
    if (names <= kChained) {
        for (std::size_t k = 1; k <= names; ++k)
            sql += std::string(k > 1 ? " AND " : "") +
                   "EXISTS (SELECT 1 FROM FileTagIntersection WHERE FileTagIntersection.FileUID = Files.FileUID AND "
                   "TagUID IN (SELECT TagUID FROM Tags WHERE TagName = ?" +
                   std::to_string(k) + "))";
        return sql + " ORDER BY FileUID;";
    }
    std::string list;
    for (std::size_t k = 1; k <= names; ++k) list += (k > 1 ? ", ?" : "?") + std::to_string(k);
    // A file qualifies when the number of different listed names on it equals names, so the names
    // passed must be distinct: 65 with one repeated could reach only 64 and match nothing.
    // Counting TagName and not TagUID keeps a name held by two rows from counting twice.
    return sql +
           "FileUID IN (SELECT i.FileUID FROM FileTagIntersection i JOIN Tags t ON t.TagUID = i.TagUID WHERE "
           "t.TagName IN (" +
           list + ") GROUP BY i.FileUID HAVING count(DISTINCT t.TagName) = " + std::to_string(names) +
           ") ORDER BY FileUID;";
}

// Drops repeated names, runs the query built for that many, and overwrites the caller's list in
// place so that its strings' storage is reused.
void SqliteStore::readFilesByAllTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) {
    std::vector<std::string> names;
    // Views into tagNames, not into names, whose strings may move as that vector grows.
    std::unordered_set<std::string_view> seen;
    for (const auto& name : tagNames)
        if (seen.insert(name).second) names.push_back(name);
    std::size_t count = 0;
    Statement statement;
    // Without names the answer is no files, not all of them.
    if (names.empty()) {
        files.clear();
        return;
    }
    if (!statement.prepare(db, filesByAllTagsSql(names.size()))) {
        reportDatabaseError(db, "Error preparing query for TagUIDs: ");
        files.clear();
        return;
    }
    // names no longer grows from here on, so the pointers handed over stay valid while the
    // statement runs.
    for (std::size_t k = 0; k < names.size(); ++k)
        sqlite3_bind_text(statement.get(), static_cast<int>(k + 1), names[k].c_str(), static_cast<int>(names[k].size()),
                          SQLITE_STATIC);
    while (statement.step() == SQLITE_ROW) {
        if (count == files.size()) files.emplace_back();
        files[count].fileName.assign(statement.bytes(0));
        files[count].fileLocation.assign(statement.bytes(1));
        ++count;
    }
    // Cuts off entries left from an earlier, longer result: 10 before and 4 rows now leaves 4.
    files.resize(count);
}

// Reads the tags among names and the links between them and the files at locations. On false the
// snapshot may be partly filled and must not be used; addTagsRecorded then records nothing.
bool SqliteStore::readTagSnapshot(const std::vector<std::string>& names, const std::vector<std::string>& locations,
                                  TagSnapshot& snapshot) {
    snapshot = TagSnapshot{};
    const std::unordered_set<std::string_view> named(names.begin(), names.end());
    const std::unordered_set<std::string_view> located(locations.begin(), locations.end());
    std::unordered_set<long long> tagKeys;
    std::vector<long long> files;
    if (!readTagRows([&](long long uid, std::string_view name) {
            if (named.count(name) == 0) return;
            snapshot.tags.push_back({uid, std::string(name)});
            tagKeys.insert(uid);
        }) ||
        !readEveryRow(db, "SELECT FileUID, FileLocation FROM Files",
                      "Error reading files for addTags: ", [&](Statement& row) {
                          if (located.count(row.bytes(1)) != 0) files.push_back(sqlite3_column_int64(row.get(), 0));
                      }))
        return false;
    // Reads links file by file, so the cost follows the number of chosen files and not the size of
    // the link table.
    for (const long long file : files) {
        std::vector<long long> tags;
        Statement statement;
        if (!statement.prepare(db, "SELECT TagUID FROM FileTagIntersection WHERE FileUID = ?1;")) return false;
        sqlite3_bind_int64(statement.get(), 1, file);
        int code = SQLITE_ROW;
        while ((code = statement.step()) == SQLITE_ROW) {
            const long long tag = sqlite3_column_int64(statement.get(), 0);
            // Links to tags outside names are left out, as they do not concern the save.
            if (tagKeys.count(tag) != 0) snapshot.links.push_back({file, tag});
        }
        if (code != SQLITE_DONE) return false;
    }
    return true;
}

// Wraps addTags between two snapshots of the same names and locations, so that the record holds
// what the save added and not what was there before. The result is that of addTags unless the
// outer commit fails.
int SqliteStore::addTagsRecorded(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths,
                                 TagChange& change) {
    // Every return before recordAdded leaves the record empty, so there is nothing to undo.
    change = TagChange{TagChange::Kind::AddTags};
    std::vector<std::string> names, locations;
    for (const auto& name : typed) names.push_back(wideToUtf8(name));
    for (const auto& path : filePaths) locations.push_back(wideToUtf8(path));
    // The save runs inside this transaction (as a savepoint), which holds the
    // write lock from the first reading to the last: the difference is the save's.
    Transaction hold(db, Transaction::Lock::Immediate);
    TagSnapshot before, after;
    // If the lock or this reading fails, the tags are still saved; only the record is given up.
    const bool readBefore = hold.begun() && readTagSnapshot(names, locations, before);
    const int result = addTags(typed, filePaths);
    if (result != kCatalogueDone || !hold.begun()) return result;
    // Read before the commit, while the lock still keeps other programs' changes out of the
    // difference.
    const bool recorded = readBefore && readTagSnapshot(names, locations, after);
    if (!hold.commit()) {
        // This scope is never begun; it serves to report the failed commit and supply the result
        // code.
        WriteScope failure(*this, "addTags", "no tag was saved");
        reportWriteError("Failed to commit transaction addTags: ");
        return failure.finish();
    }
    // Comes after the commit, so a save that was lost is never recorded.
    if (recorded) recordAdded(before, after, change);
    return result;
}
