// The names a write found new into Tags (an import's second step, and Add
// Tags' first), all or none.
#include <sqlite3.h>

#include "core/TextConversion.h"
#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/Transaction.h"

bool SqliteStore::insertTags(const std::vector<std::u16string>& names) {
    std::vector<std::string> fresh;
    fresh.reserve(names.size());
    for (const auto& tag : names) fresh.push_back(wideToUtf8(tag));
    if (fresh.empty()) {
        report.out("No new tags to insert.");
        return false;
    }

    // One parameter per name; above the engine's limit the names go in several
    // statements inside one transaction, so they are stored all or none.
    Transaction transaction(db);
    if (!transaction.begun()) {
        reportWriteError("Error executing INSERT insertTagSQL: ");
        return true;
    }
    enum class Outcome { Stored, SetUpFailed, StepFailed } outcome = Outcome::Stored;
    forEachChunk(fresh.size(), parameterLimit(db), [&](std::size_t first, std::size_t count) {
        Statement insert;
        if (!insert.prepare(db, "INSERT INTO Tags (TagName) VALUES " + repeated(count, "(?)", ", ") + ";")) {
            reportWriteError("Failed to prepare statement insertTagSQL: ");
            outcome = Outcome::SetUpFailed;
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (sqlite3_bind_text(insert.get(), static_cast<int>(k + 1), fresh[first + k].c_str(), -1, SQLITE_STATIC) !=
                SQLITE_OK) {
                reportWriteError("Failed to bind tag: ");
                outcome = Outcome::SetUpFailed;
                return false;
            }
        }
        if (insert.step() != SQLITE_DONE) {
            reportWriteError("Error executing INSERT insertTagSQL: ");
            outcome = Outcome::StepFailed;
            return false;
        }
        return true;
    });
    if (outcome == Outcome::Stored && !transaction.commit()) {
        reportWriteError("Error executing INSERT insertTagSQL: ");
        outcome = Outcome::StepFailed;
    }
    if (outcome == Outcome::Stored) report.out("Successfully inserted non-duplicate tags.", WriteReport::Line::Landed);
    return outcome != Outcome::Stored;
}
