// Registration of tag names: every pending name that Tags does not hold yet is
// inserted once.
#include <sqlite3.h>

#include <string_view>
#include <unordered_set>

#include "core/TextConversion.h"
#include "catalogue/DatabaseCalls.h"
#include "catalogue/Statement.h"
#include "catalogue/Transaction.h"

bool DatabaseCalls::insertTags() {
    std::vector<std::string> names;
    names.reserve(pendingTags.size());
    for (const auto& tag : pendingTags) names.push_back(wideToUtf8(tag));

    // TagName has no index, so one pass over Tags against a hash set of the
    // pending names replaces a scan of the table per name.
    std::unordered_set<std::string_view> stored;
    {
        Statement existing;
        if (!existing.prepare(db, "SELECT TagName FROM Tags")) {
            reportWriteError("Error preparing query selectTagCheck for select: ");
            return true;
        }
        const std::unordered_set<std::string_view> pending(names.begin(), names.end());
        if (!pending.empty()) {
            while (existing.step() == SQLITE_ROW) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(existing.get(), 0));
                if (text == nullptr) continue;
                const auto match = pending.find(std::string_view(text, sqlite3_column_bytes(existing.get(), 0)));
                if (match != pending.end()) stored.insert(*match);
            }
        }
    }

    std::vector<std::string> fresh;
    for (auto& name : names) {
        if (stored.count(name) == 0) fresh.push_back(name);
    }
    if (fresh.empty()) {
        writeOut("No new tags to insert.");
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
    if (outcome == Outcome::Stored) writeOut("Successfully inserted non-duplicate tags.", Line::Landed);
    return outcome != Outcome::Stored;
}
