// A look-up whose values travel as one IN list, split into chunks below the
// engine's parameter limit. Shared by the queries and the Add Tags path.
#pragma once

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "core/TextConversion.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/Transaction.h"
#include "core/Console.h"

struct InListQuery {
    const char* head;           // "SELECT ... IN (" ; the list and ");" follow
    const char* prepareError;   // prefix of the prepare failure line
    const char* bindError;      // prefix of the bind failure line
    const char* problemPrefix;  // second line after a bind failure, or nullptr
    const char* tail = ");";    // what follows the list
};

// Runs the query over the values (bound as UTF-8 text) and hands every row to
// onRow. An empty list still runs once. Several chunks share one read
// transaction, so they see the catalogue as one statement would. False after a
// reported failure.
template <typename OnRow>
bool runInList(sqlite3* db, const InListQuery& query, const std::vector<std::string>& values, OnRow onRow) {
    const std::size_t limit = parameterLimit(db);
    Transaction snapshot(values.size() > limit ? db : nullptr);
    return forEachChunk(values.size(), limit, [&](std::size_t first, std::size_t count) {
        Statement statement;
        if (!statement.prepare(db, std::string(query.head) + placeholders(count, ", ") + query.tail)) {
            reportDatabaseError(db, query.prepareError);
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            if (sqlite3_bind_text(statement.get(), static_cast<int>(k + 1), values[first + k].c_str(), -1,
                                  SQLITE_STATIC) != SQLITE_OK) {
                reportDatabaseError(db, query.bindError);
                if (query.problemPrefix != nullptr) console::err(query.problemPrefix + values[first + k]);
                return false;
            }
        }
        while (statement.step() == SQLITE_ROW) onRow(statement);
        return true;
    });
}

// UIDs once each, in ascending numeric order: the order in which one statement
// over the whole list returns rowids, whatever the chunks gave. Each text is
// parsed once; lists of tens of thousands are sorted on every tag click.
inline void sortUniqueNumerically(std::vector<std::string>& uids) {
    std::vector<std::pair<long long, std::string>> keyed;
    keyed.reserve(uids.size());
    for (auto& uid : uids) keyed.emplace_back(std::strtoll(uid.c_str(), nullptr, 10), std::move(uid));
    std::sort(keyed.begin(), keyed.end());
    keyed.erase(std::unique(keyed.begin(), keyed.end()), keyed.end());
    uids.clear();
    for (auto& entry : keyed) uids.push_back(std::move(entry.second));
}

// TagUIDs (wide text) of the stored tags named in the list, each once, in
// TagUID order; empty after a reported failure.
inline std::vector<std::u16string> selectTagUIDs(sqlite3* db, const std::vector<std::string>& names,
                                                 const char* prepareError, const char* bindError) {
    std::vector<std::string> uids;
    std::vector<std::u16string> wide;
    if (!runInList(db, {"SELECT TagUID FROM Tags WHERE TagName IN (", prepareError, bindError, nullptr}, names,
                   [&](Statement& row) { uids.push_back(row.text(0)); }))
        return wide;
    sortUniqueNumerically(uids);
    wide.reserve(uids.size());
    for (const auto& uid : uids) wide.push_back(utf8ToWide(uid));
    return wide;
}
