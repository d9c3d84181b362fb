// The server store's tag edits (remove, rename, merge, delete, undo) and the
// readings their windows need. Each edit is one transaction holding the
// removal lock, so no import links to a tag being deleted; the rows each
// statement changed come back with RETURNING and make the record.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/PgConnection.h"
#include "catalogue/PgStore.h"
#include "core/Console.h"
#include "core/TextConversion.h"

namespace {

// Freed when the transaction ends, landed or not, so each attempt takes it afresh. The key must
// stay the one addTagsRecorded locks for its session, or the two would no longer wait for each
// other.
constexpr const char* lockTagEdit = "SELECT pg_advisory_xact_lock(7305274913)";

// For messages only: quotes inside the name are not escaped, so the result must not go into SQL.
// Names reach the server as parameters.
std::string quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Keys travel as text because execute takes its parameters as strings; the server reads them as
// the type the statement needs.
std::string key(long long value) {
    return std::to_string(value);
}

// Keeps the rows' order and gives an empty vector for no rows, so a caller that takes front() must
// check for a row first.
std::vector<long long> keysOf(const PgResult& rows, int column = 0) {
    std::vector<long long> keys;
    for (int row = 0; row < PQntuples(rows.get()); ++row) keys.push_back(parseKey(PQgetvalue(rows.get(), row, column)));
    return keys;
}

// Two array parameters of (file, tag) pairs.
std::vector<std::string> linkArrays(const std::vector<TagLink>& links) {
    // Position n of both arrays is one link, and unnest in the statements pairs them again: links
    // (5, 2) and (7, 2) become files 5, 7 and tags 2, 2.
    std::vector<std::string> files, tags;
    for (const auto& link : links) {
        files.push_back(key(link.fileUID));
        tags.push_back(key(link.tagUID));
    }
    return {arrayLiteral(files), arrayLiteral(tags)};
}

}  // namespace

// Null means the statement failed; a statement that matched nothing still gives a result, with
// zero rows. Callers return false on null, which ends the attempt, and decide themselves whether
// zero rows is a refusal.
PgStore::Result PgStore::writeRows(const char* sql, const std::vector<std::string>& parameters) {
    PgResult result = execute(sql, parameters);
    if (succeeded(result)) return result;
    keepError(errorText(conn, result), sqlState(result));
    return nullptr;
}

// The frame of every edit here: the step may run several times, so whatever it fills outside
// change it must reset itself, as undoTagChange does with its counts.
int PgStore::editTags(TagChange& change, const char* lostWork, const std::function<bool(std::string& refusal)>& step) {
    report.start();
    // Kept apart because change is overwritten at each attempt and again on failure, while its
    // kind has to survive both.
    const TagChange::Kind kind = change.kind;
    const bool landed = inTransaction(lostWork, [&](std::string& refusal) {
        change = TagChange{kind};  // a retried attempt records afresh
        // The lock comes first, so everything the step reads or changes happens after any other
        // holder's transaction has ended. If it cannot be had, the step does not run.
        return write(lockTagEdit, {}) && step(refusal);
    });
    // The rows of a failed attempt were rolled back; left in the record, they would make an undo
    // reverse changes that never landed.
    if (!landed) change = TagChange{kind};
    // RETURNING gives rows in no promised order; the record keeps key order.
    for (auto* links : {&change.addedLinks, &change.removedLinks})
        std::sort(links->begin(), links->end(), [](const TagLink& x, const TagLink& y) {
            // File first, then tag: (3, 9) comes before (4, 1), and (4, 1) before (4, 2).
            return x.fileUID != y.fileUID ? x.fileUID < y.fileUID : x.tagUID < y.tagUID;
        });
    return finishWrite();
}

// One statement takes every given tag off every given file. Pairs that are not linked, and names
// or locations the catalogue lacks, match nothing and are no failure: two files and two tags with
// three links between them record three rows.
int PgStore::removeTagsFromFiles(const std::vector<std::string>& tagNames,
                                 const std::vector<std::string>& fileLocations, TagChange& change) {
    change = TagChange{TagChange::Kind::RemoveTags};
    const std::vector<std::string> parameters{arrayLiteral(fileLocations), arrayLiteral(tagNames)};
    const int result = editTags(change, "no tag was removed", [&](std::string&) {
        Result removed = writeRows(
            "DELETE FROM FileTagIntersection i USING Files f, Tags t WHERE i.FileUID = f.FileUID AND i.TagUID = "
            "t.TagUID AND f.FileLocation = ANY($1::text[]) AND t.TagName = ANY($2::text[]) RETURNING i.FileUID, "
            "i.TagUID",
            parameters);
        if (!removed) return false;
        for (int row = 0; row < PQntuples(removed.get()); ++row)
            change.removedLinks.push_back(
                {parseKey(PQgetvalue(removed.get(), row, 0)), parseKey(PQgetvalue(removed.get(), row, 1))});
        return true;
    });
    if (result == kCatalogueDone) console::out("Removed " + std::to_string(change.removedLinks.size()) + " tag links.");
    return result;
}

// Only the name changes. Links refer to the tag by its key, so they need no update, and undo finds
// the tag by that key.
int PgStore::renameTag(const std::string& from, const std::string& to, TagChange& change) {
    change = TagChange{TagChange::Kind::Rename};
    const int result = editTags(change, "the tag was not renamed", [&](std::string& refusal) {
        // The second column tells the two rows apart: true for the row that already has the new
        // name. FOR UPDATE holds both rows until the transaction ends, so what is checked here
        // still stands at the update.
        Result found = writeRows(
            "SELECT TagUID, TagName = $2 FROM Tags WHERE TagName IN ($1, $2) ORDER BY 2 FOR UPDATE", {from, to});
        if (!found) return false;
        // 0 stands for "no row with the old name".
        long long uid = 0;
        bool targetTaken = false;
        for (int row = 0; row < PQntuples(found.get()); ++row) {
            // libpq gives a boolean in text form, as "t" or "f".
            if (PQgetvalue(found.get(), row, 1)[0] == 't')
                targetTaken = true;  // also the tag itself when from == to
            else
                uid = parseKey(PQgetvalue(found.get(), row, 0));
        }
        // Reached only when neither name exists. If the old name is gone but the new one is there,
        // the next test answers instead.
        if (uid == 0 && !targetTaken) {
            refusal = "No tag is named " + quoted(from) +
                      " any more (another program renamed or deleted it); the tag was not renamed.";
            return false;
        }
        if (targetTaken) {
            refusal = "A tag named " + quoted(to) + " exists already; the tag was not renamed.";
            return false;
        }
        if (!write("UPDATE Tags SET TagName = $2 WHERE TagUID = $1", {key(uid), to})) return false;
        change.renamed.push_back({uid, from, to});
        return true;
    });
    if (result == kCatalogueDone) console::out("Renamed tag " + quoted(from) + " to " + quoted(to) + ".");
    return result;
}

// Moves the links in three steps: give the target tag to the files that lack it, take the old
// tag's links away, delete the old tag. The record keeps the rows of each step, so undo can
// reverse them separately.
int PgStore::mergeTag(const std::string& from, const std::string& into, TagChange& change) {
    change = TagChange{TagChange::Kind::Merge};
    const int result = editTags(change, "the tags were not merged", [&](std::string& refusal) {
        Result found = writeRows("SELECT TagUID, TagName FROM Tags WHERE TagName IN ($1, $2) FOR UPDATE", {from, into});
        if (!found) return false;
        long long fromUID = 0, intoUID = 0;
        // The conditional picks the variable to assign. A name without a row leaves its key at 0.
        for (int row = 0; row < PQntuples(found.get()); ++row)
            (from == PQgetvalue(found.get(), row, 1) ? fromUID : intoUID) = parseKey(PQgetvalue(found.get(), row, 0));
        // Must come before the missing-tag test: with equal names the one row goes to fromUID and
        // intoUID stays 0, which would be reported as a missing tag.
        if (from == into) {
            refusal = "A tag cannot be merged into itself; the tags were not merged.";
            return false;
        }
        if (fromUID == 0 || intoUID == 0) {
            refusal = "No tag is named " + quoted(fromUID == 0 ? from : into) +
                      " any more (another program renamed or deleted it); the tags were not merged.";
            return false;
        }
        // RETURNING lists only rows really inserted. With the old tag on files 1, 2, 3 and the
        // target on 2, this gives 1 and 3, so an undo leaves file 2 its own link to the target.
        Result added = writeRows(
            "INSERT INTO FileTagIntersection (FileUID, TagUID) SELECT FileUID, $2 FROM FileTagIntersection WHERE "
            "TagUID = $1 ORDER BY FileUID ON CONFLICT DO NOTHING RETURNING FileUID",
            {key(fromUID), key(intoUID)});
        if (!added) return false;
        Result removed =
            writeRows("DELETE FROM FileTagIntersection WHERE TagUID = $1 RETURNING FileUID", {key(fromUID)});
        if (!removed || !write("DELETE FROM Tags WHERE TagUID = $1", {key(fromUID)})) return false;
        for (const long long file : keysOf(added)) change.addedLinks.push_back({file, intoUID});
        for (const long long file : keysOf(removed)) change.removedLinks.push_back({file, fromUID});
        change.removedTags.push_back({fromUID, from});
        return true;
    });
    if (result == kCatalogueDone) console::out("Merged tag " + quoted(from) + " into " + quoted(into) + ".");
    return result;
}

int PgStore::deleteTag(const std::string& name, TagChange& change) {
    change = TagChange{TagChange::Kind::Delete};
    const int result = editTags(change, "the tag was not deleted", [&](std::string& refusal) {
        // Deleting by name both tests that the tag exists and yields its key, which the removal of
        // its links needs.
        Result found = writeRows("DELETE FROM Tags WHERE TagName = $1 RETURNING TagUID", {name});
        if (!found) return false;
        if (PQntuples(found.get()) == 0) {
            refusal = "No tag is named " + quoted(name) +
                      " any more (another program renamed or deleted it); the tag was not deleted.";
            return false;
        }
        const long long uid = keysOf(found).front();
        Result removed = writeRows("DELETE FROM FileTagIntersection WHERE TagUID = $1 RETURNING FileUID", {key(uid)});
        if (!removed) return false;
        for (const long long file : keysOf(removed)) change.removedLinks.push_back({file, uid});
        change.removedTags.push_back({uid, name});
        return true;
    });
    if (result == kCatalogueDone) console::out("Deleted tag " + quoted(name) + ".");
    return result;
}

// Reverses the record in order: names, deleted tags, added links, removed links, created tags.
// What others changed meanwhile is counted as a shortfall and does not stop the rest; only a
// failed statement rolls everything back.
int PgStore::undoTagChange(const TagChange& change, UndoShortfall& shortfall) {
    shortfall = UndoShortfall{};
    UndoShortfall missed;
    // editTags resets and sorts the record it is given, so it gets this throwaway one and the
    // change being undone stays intact.
    TagChange unused{TagChange::Kind::Nothing};
    const int result = editTags(unused, "nothing was undone", [&](std::string&) {
        missed = UndoShortfall{};
        for (const auto& renaming : change.renamed) {
            // Renames back only while the tag still has the name the change gave it and the old
            // name is free; otherwise no row returns and the name counts as not restored.
            Result renamed = writeRows(
                "UPDATE Tags SET TagName = $2 WHERE TagUID = $1 AND TagName = $3 AND NOT EXISTS (SELECT 1 FROM Tags "
                "WHERE TagName = $2) RETURNING TagUID",
                {key(renaming.tagUID), renaming.from, renaming.to});
            if (!renamed) return false;
            if (PQntuples(renamed.get()) == 0) ++missed.namesNotRestored;
        }
        // A deleted tag comes back under its old key when that is free, else
        // under a new one; its name taken meanwhile, it stays gone.
        std::unordered_map<long long, long long> restoredKey;
        for (const auto& row : change.removedTags) {
            Result back = writeRows(
                "INSERT INTO Tags (TagUID, TagName) SELECT $1, $2 WHERE NOT EXISTS (SELECT 1 FROM Tags WHERE TagName "
                "= $2) ON CONFLICT (TagUID) DO NOTHING RETURNING TagUID",
                {key(row.tagUID), row.name});
            if (!back) return false;
            if (PQntuples(back.get()) == 0) {
                // No row above means the name or the old key is taken. Without a key given, only a
                // taken name can still stop the insert: if key 7 is in use, the tag may return as
                // 12, and restoredKey maps 7 to 12.
                back = writeRows("INSERT INTO Tags (TagName) VALUES ($1) ON CONFLICT DO NOTHING RETURNING TagUID",
                                 {row.name});
                if (!back) return false;
            }
            if (PQntuples(back.get()) == 0)
                ++missed.tagsNotRestored;
            else
                restoredKey[row.tagUID] = keysOf(back).front();
        }
        // Links already gone match nothing and are not counted. This must precede the check of
        // created tags below, or the change's own links would keep those tags.
        if (!change.addedLinks.empty() &&
            !write("DELETE FROM FileTagIntersection i USING unnest($1::bigint[], $2::bigint[]) AS u(f, t) WHERE "
                   "i.FileUID = u.f AND i.TagUID = u.t",
                   linkArrays(change.addedLinks)))
            return false;
        // Separates links whose tag the change deleted, which need the restored key, from links
        // whose tag stayed and whose key still holds, as after removeTagsFromFiles.
        std::unordered_set<long long> removedTagKeys;
        for (const auto& row : change.removedTags) removedTagKeys.insert(row.tagUID);
        std::vector<TagLink> relink;
        for (const auto& link : change.removedLinks) {
            if (removedTagKeys.count(link.tagUID) == 0) {
                relink.push_back(link);
                continue;
            }
            // With 7 restored as 12, link (3, 7) is put back as (3, 12). A tag that stayed gone
            // has no entry, and each of its links counts as lost.
            const auto found = restoredKey.find(link.tagUID);
            if (found == restoredKey.end())
                ++missed.linksNotRestored;
            else
                relink.push_back({link.fileUID, found->second});
        }
        if (!relink.empty()) {
            // Counted separately because the insert below skips such links silently. A link that
            // exists again already is not a loss: it is left out here and skipped by ON CONFLICT.
            Result gone = writeRows(
                "SELECT count(*) FROM unnest($1::bigint[], $2::bigint[]) AS u(f, t) WHERE NOT EXISTS (SELECT 1 FROM "
                "Files WHERE FileUID = u.f) OR NOT EXISTS (SELECT 1 FROM Tags WHERE TagUID = u.t)",
                linkArrays(relink));
            if (!gone) return false;
            missed.linksNotRestored += static_cast<std::size_t>(parseKey(PQgetvalue(gone.get(), 0, 0)));
            if (!write("INSERT INTO FileTagIntersection (FileUID, TagUID) SELECT u.f, u.t FROM unnest($1::bigint[], "
                       "$2::bigint[]) AS u(f, t) WHERE EXISTS (SELECT 1 FROM Files WHERE FileUID = u.f) AND EXISTS "
                       "(SELECT 1 FROM Tags WHERE TagUID = u.t) ORDER BY 1, 2 ON CONFLICT DO NOTHING",
                       linkArrays(relink)))
                return false;
        }
        // A tag the change created goes only if no file carries it now.
        for (const auto& row : change.addedTags) {
            // No row means the tag is gone or has another name now, and it is then left alone
            // without being counted; otherwise the one value says whether a file still carries it.
            Result kept = writeRows(
                "SELECT EXISTS (SELECT 1 FROM FileTagIntersection WHERE TagUID = $1) FROM Tags WHERE TagUID = $1 AND "
                "TagName = $2",
                {key(row.tagUID), row.name});
            if (!kept) return false;
            if (PQntuples(kept.get()) == 0) continue;
            if (PQgetvalue(kept.get(), 0, 0)[0] == 't')
                ++missed.tagsKept;
            else if (!write("DELETE FROM Tags WHERE TagUID = $1", {key(row.tagUID)}))
                return false;
        }
        return true;
    });
    // Counts reach the caller only once the transaction landed; after a failure shortfall stays as
    // reset at the top.
    if (result == kCatalogueDone) {
        shortfall = missed;
        console::out("Undid the last tag change.");
    }
    return result;
}

// Tags that none of the files carry do not appear, rather than with a count of 0. An empty list is
// also what a failed read gives.
std::vector<TagCount> PgStore::tagCountsOfFiles(const std::vector<std::string>& fileLocations) {
    std::vector<TagCount> counts;
    PgResult rows = read("Error reading tags of files: ",
                         "SELECT t.TagName, count(DISTINCT i.FileUID) FROM Files f JOIN FileTagIntersection i ON "
                         "i.FileUID = f.FileUID JOIN Tags t ON t.TagUID = i.TagUID WHERE f.FileLocation = "
                         "ANY($1::text[]) GROUP BY t.TagUID, t.TagName ORDER BY t.TagUID",
                         {arrayLiteral(fileLocations)});
    if (!rows) return counts;
    for (int row = 0; row < PQntuples(rows.get()); ++row)
        counts.push_back({PQgetvalue(rows.get(), row, 0), parseKey(PQgetvalue(rows.get(), row, 1))});
    return counts;
}

// -1 covers both a failed read and an unknown name; a tag on no file gives 0, since the inner
// count runs once for the tag's row.
long long PgStore::filesCarryingTag(const std::string& name) {
    PgResult rows = read("Error reading filesCarryingTag: ",
                         "SELECT (SELECT count(*) FROM FileTagIntersection i WHERE i.TagUID = t.TagUID) FROM Tags t "
                         "WHERE t.TagName = $1",
                         {name});
    if (!rows || PQntuples(rows.get()) == 0) return -1;
    return parseKey(PQgetvalue(rows.get(), 0, 0));
}

void PgStore::readFilesByAllTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) {
    // The query compares the number of matching tags with this count, so repeats must not add to
    // it: "a", "a", "b" asks for 2, and 3 could never be reached. A name no tag has leaves every
    // file short, so nothing matches.
    std::unordered_set<std::string> distinct(tagNames.begin(), tagNames.end());
    PgResult rows = read("Error preparing query for TagUIDs: ",
                         "SELECT FileName, FileLocation FROM Files f WHERE f.FileUID IN (SELECT i.FileUID FROM "
                         "FileTagIntersection i JOIN Tags t ON t.TagUID = i.TagUID WHERE t.TagName = ANY($1::text[]) "
                         "GROUP BY i.FileUID HAVING count(DISTINCT t.TagName) = $2::bigint) ORDER BY FileUID",
                         {arrayLiteral(tagNames), key(static_cast<long long>(distinct.size()))});
    if (!rows) return;
    files.resize(static_cast<std::size_t>(PQntuples(rows.get())));
    for (std::size_t i = 0; i < files.size(); ++i) {
        files[i].fileName.assign(PQgetvalue(rows.get(), static_cast<int>(i), 0));
        files[i].fileLocation.assign(PQgetvalue(rows.get(), static_cast<int>(i), 1));
    }
}

// Finds what the save added by reading the typed tags and their links on the given files before
// and after addTags, then recording the difference.
int PgStore::addTagsRecorded(const std::vector<std::u16string>& typed, const std::vector<std::u16string>& filePaths,
                             TagChange& change) {
    change = TagChange{TagChange::Kind::AddTags};
    std::vector<std::string> names, locations;
    for (const auto& name : typed) names.push_back(wideToUtf8(name));
    for (const auto& path : filePaths) locations.push_back(wideToUtf8(path));
    const std::vector<std::string> parameters{arrayLiteral(names), arrayLiteral(locations)};
    // Reads links only if the tags could be read, and returns false when either reading fails, so
    // a half-filled snapshot is not compared.
    const auto snapshot = [&](TagSnapshot& into) {
        PgResult tags =
            read("Error reading tags for addTags: ",
                 "SELECT TagUID, TagName FROM Tags WHERE TagName = ANY($1::text[]) ORDER BY TagUID", {parameters[0]});
        PgResult links = tags ? read("Error reading links for addTags: ",
                                     "SELECT i.FileUID, i.TagUID FROM FileTagIntersection i JOIN Files f ON f.FileUID "
                                     "= i.FileUID JOIN Tags t ON t.TagUID = i.TagUID WHERE t.TagName = "
                                     "ANY($1::text[]) AND f.FileLocation = ANY($2::text[]) ORDER BY 1, 2",
                                     parameters)
                              : nullptr;
        if (!links) return false;
        for (int row = 0; row < PQntuples(tags.get()); ++row)
            into.tags.push_back({parseKey(PQgetvalue(tags.get(), row, 0)), PQgetvalue(tags.get(), row, 1)});
        for (int row = 0; row < PQntuples(links.get()); ++row)
            into.links.push_back(
                {parseKey(PQgetvalue(links.get(), row, 0)), parseKey(PQgetvalue(links.get(), row, 1))});
        return true;
    };
    // The session holds the edits' lock from the first reading to the last,
    // so no other desktop links or edits tags in between: the difference is
    // the save's. Its own save takes the same lock again, which a session holding it may.
    TagSnapshot before, after;
    // A session lock, unlike the edits' own, outlasts single transactions and must be released by
    // hand. Failing to get it costs only the record: the save below runs anyway.
    const bool locked =
        read("Failed to lock the catalogue for addTags: ", "SELECT pg_advisory_lock(7305274913)") != nullptr;
    const bool readBefore = locked && snapshot(before);
    const int result = addTags(typed, filePaths);
    // The second reading is made only when the first succeeded and the save landed.
    const bool recorded = readBefore && result == kCatalogueDone && snapshot(after);
    // On a lost connection there is nothing to release: the server drops a session's advisory
    // locks when the session ends.
    if (locked && conn != nullptr && PQstatus(conn) == CONNECTION_OK)
        runStatement(conn, "SELECT pg_advisory_unlock(7305274913)");
    // Otherwise change stays an empty AddTags record while result still tells how the save went,
    // so an empty record does not prove that nothing was stored.
    if (recorded) recordAdded(before, after, change);
    return result;
}
