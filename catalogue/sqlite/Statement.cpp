/*
 * Wraps one engine statement handle that its object owns, and adds small readings of the
 * connection and builders of SQL text. prepare() has to succeed before a column is read, and the
 * column readers work on the row that step() last returned. dataVersion() shows the whole cycle:
 * prepare, step once, read, and finalize on leaving scope.
 */
#include "catalogue/sqlite/Statement.h"
#include "core/Console.h"

void reportDatabaseError(sqlite3* db, const char* prefix) {
    // With no connection the engine's own text for a missing handle is "out of memory".
    console::err(prefix + std::string(sqlite3_errmsg(db)));
}

bool Statement::prepare(sqlite3* db, const std::string& sql) {
    // Frees the previous statement first; prepare overwrites the handle, and the old one would
    // leak.
    finalize();
    return sqlite3_prepare_v2(db, sql.c_str(), -1, &handle, nullptr) == SQLITE_OK;
}

void Statement::finalize() {
    if (handle != nullptr) {
        sqlite3_finalize(handle);
        handle = nullptr;
    }
}

std::string Statement::text(int column) const {
    const auto* value = sqlite3_column_text(handle, column);
    return value == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(value));
}

std::string_view Statement::bytes(int column) const {
    // The text is asked for before its length, because this call may convert the value and
    // sqlite3_column_bytes then counts the converted form.
    const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(handle, column));
    return value == nullptr ? std::string_view()
                            : std::string_view(value, static_cast<std::size_t>(sqlite3_column_bytes(handle, column)));
}

std::size_t parameterLimit(sqlite3* db) {
    constexpr int kDefaultLimit = 32766;
    // A new limit of -1 only reads the current one.
    const int limit = db == nullptr ? kDefaultLimit : sqlite3_limit(db, SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    return static_cast<std::size_t>(limit > 0 ? limit : kDefaultLimit);
}

long long dataVersion(sqlite3* db) {
    Statement version;
    if (!version.prepare(db, "PRAGMA data_version") || version.step() != SQLITE_ROW) return -1;
    return sqlite3_column_int64(version.get(), 0);
}

std::string placeholders(std::size_t count, const char* separator) {
    return repeated(count, "?", separator);
}

std::string repeated(std::size_t count, const char* item, const char* separator) {
    const std::string one(item);
    const std::string sep(separator);
    std::string text;
    // Room for one separator too many: three "?" with ", " reserve 9 and fill 7.
    text.reserve(count * (one.size() + sep.size()));
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += sep;
        text += one;
    }
    return text;
}
