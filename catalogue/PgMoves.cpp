// The server store's moves: a catalogued file's row taken to its new place,
// with the folder tags of the new place, in one transaction.
#include "catalogue/PgStore.h"
#include "core/TextConversion.h"

int PgStore::moveFiles(const std::vector<CatalogueMove>& moves) {
    report.start();
    const bool landed = inTransaction("no file was moved", [&](std::string&) {
        for (const CatalogueMove& move : moves) {
            const std::string key = std::to_string(move.fileUID);
            if (!write("UPDATE Files SET FileName = $1, FileLocation = $2 WHERE FileUID = $3",
                       {wideToUtf8(move.newName), wideToUtf8(move.newLocation), key}))
                return false;
            for (const auto& tag : move.dropTags) {
                if (!write("DELETE FROM FileTagIntersection WHERE FileUID = $1 AND TagUID IN (SELECT TagUID FROM "
                           "Tags WHERE TagName = $2)",
                           {key, wideToUtf8(tag)}))
                    return false;
            }
            for (const auto& tag : move.addTags) {
                const std::string text = wideToUtf8(tag);
                if (!write("INSERT INTO Tags (TagName) VALUES ($1) ON CONFLICT DO NOTHING", {text}) ||
                    !write(
                        "INSERT INTO FileTagIntersection (FileUID, TagUID) SELECT $1::bigint, TagUID FROM Tags WHERE "
                        "TagName = $2 ON CONFLICT DO NOTHING",
                        {key, text}))
                    return false;
            }
        }
        return true;
    });
    if (landed) {
        for (const CatalogueMove& move : moves)
            report.out(movedFileLine(move.oldLocation, move.newLocation), WriteReport::Line::Landed);
    }
    return finishWrite();
}
