// The file store's moves: a catalogued file's row taken to its new place,
// with the folder tags of the new place, in one write.
#include <sqlite3.h>

#include <unordered_set>

#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/WriteScope.h"
#include "core/TextConversion.h"

// Carries out a list of moves inside one WriteScope: each file's row takes its new name and
// location, then loses its dropped tags, then gains its added ones. Five statements are prepared
// once and reused for every move, so each use has to leave its statement reset for the next. Any
// failure is reported and goes straight to write.finish(), whose result is what the caller gets on
// every path. The report gains one line for each move whose statements all succeeded.
int SqliteStore::moveFiles(const std::vector<CatalogueMove>& moves) {
    WriteScope write(*this, "moveFiles", "no file was moved");
    if (!write.begin()) return write.finish();
    const char* prefix = "Failed to move files (moveFiles): ";
    Statement relocate, findTag, addTag, link, unlink;
    // The chain stops at the first statement that fails to prepare, so the error reported is that
    // statement's own.
    if (!relocate.prepare(db, "UPDATE Files SET FileName = ?, FileLocation = ? WHERE FileUID = ?") ||
        !findTag.prepare(db, "SELECT 1 FROM Tags WHERE TagName = ? LIMIT 1") ||
        !addTag.prepare(db, "INSERT INTO Tags (TagName) VALUES (?)") ||
        !link.prepare(db,
                      "INSERT OR IGNORE INTO FileTagIntersection (FileUID, TagUID) SELECT ?, TagUID FROM Tags "
                      "WHERE TagName = ?") ||
        !unlink.prepare(db,
                        "DELETE FROM FileTagIntersection WHERE FileUID = ? AND TagUID IN (SELECT TagUID FROM "
                        "Tags WHERE TagName = ?)")) {
        reportWriteError(prefix);
        return write.finish();
    }
    // Every statement runs to its end and is reset; the first failure ends the write.
    const auto run = [&](Statement& statement, int expected) {
        // The step's code is kept before the reset, because the checks below need it. Clearing the
        // bindings keeps one file's values from reaching the next use.
        const int code = statement.step();
        statement.reset();
        sqlite3_clear_bindings(statement.get());
        if (code == expected || (expected == SQLITE_DONE && code == SQLITE_ROW)) return true;
        reportWriteError(prefix);
        return false;
    };
    // Moves out of one folder share their new tags: each is looked up once.
    std::unordered_set<std::string> knownTags;
    for (const CatalogueMove& move : moves) {
        const std::string name = wideToUtf8(move.newName);
        const std::string location = wideToUtf8(move.newLocation);
        // SQLITE_TRANSIENT makes SQLite take its own copy, so the binding does not depend on the
        // life of these local strings.
        sqlite3_bind_text(relocate.get(), 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(relocate.get(), 2, location.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(relocate.get(), 3, move.fileUID);
        if (!run(relocate, SQLITE_DONE)) return write.finish();
        // Drops come before adds, so a tag named in both lists ends up linked. Only the link is
        // deleted; the row in Tags stays.
        for (const auto& tag : move.dropTags) {
            const std::string text = wideToUtf8(tag);
            sqlite3_bind_int64(unlink.get(), 1, move.fileUID);
            sqlite3_bind_text(unlink.get(), 2, text.c_str(), -1, SQLITE_TRANSIENT);
            if (!run(unlink, SQLITE_DONE)) return write.finish();
        }
        for (const auto& tag : move.addTags) {
            const std::string text = wideToUtf8(tag);
            if (knownTags.count(text) == 0) {
                sqlite3_bind_text(findTag.get(), 1, text.c_str(), -1, SQLITE_TRANSIENT);
                // Not sent through run, since both outcomes are good here: a row means the tag
                // exists, and SQLITE_DONE means it must be added.
                const int found = findTag.step();
                findTag.reset();
                if (found != SQLITE_ROW && found != SQLITE_DONE) {
                    reportWriteError(prefix);
                    return write.finish();
                }
                if (found == SQLITE_DONE) {
                    sqlite3_bind_text(addTag.get(), 1, text.c_str(), -1, SQLITE_TRANSIENT);
                    if (!run(addTag, SQLITE_DONE)) return write.finish();
                }
                // Remembered only once the tag surely has a row. If two moves both add "music",
                // the first looks it up and perhaps inserts it, and the second goes straight to
                // the link.
                knownTags.insert(text);
            }
            sqlite3_bind_int64(link.get(), 1, move.fileUID);
            sqlite3_bind_text(link.get(), 2, text.c_str(), -1, SQLITE_TRANSIENT);
            // INSERT OR IGNORE lets a file that already carries the tag pass without an error.
            if (!run(link, SQLITE_DONE)) return write.finish();
        }
        report.out(movedFileLine(move.oldLocation, move.newLocation), WriteReport::Line::Landed);
    }
    return write.finish();
}
