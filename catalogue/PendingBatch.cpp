// The file store's write of one planned import batch: files, folder tags and
// links in one transaction.
#include <sqlite3.h>

#include <optional>
#include <string>

#include "catalogue/SqliteStore.h"
#include "catalogue/Statement.h"
#include "catalogue/WriteScope.h"

namespace {

// A batch of 100,000 files with their links is some tens of megabytes of
// pages; the engine's default cache (2 MB) spills them to the file, and syncs
// the journal at each spill, long before the commit. The cache is the
// connection's, not the file's, so it is widened for the write alone.
class WideCache {
public:
    explicit WideCache(sqlite3* connection) : db(connection) {
        if (db == nullptr) return;
        sqlite3_stmt* query = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA cache_size", -1, &query, nullptr) == SQLITE_OK &&
            sqlite3_step(query) == SQLITE_ROW)
            before = sqlite3_column_int64(query, 0);
        sqlite3_finalize(query);
        set(kWriteCacheKiB);
    }
    ~WideCache() {
        if (before) set(*before);
    }
    WideCache(const WideCache&) = delete;
    WideCache& operator=(const WideCache&) = delete;

private:
    // Negative: a size in KiB rather than in pages. Pages are taken as needed.
    static constexpr long long kWriteCacheKiB = -256 * 1024;
    void set(long long size) {
        sqlite3_exec(db, ("PRAGMA cache_size = " + std::to_string(size)).c_str(), nullptr, nullptr, nullptr);
    }
    sqlite3* db;
    std::optional<long long> before;
};

}  // namespace

int SqliteStore::writeBatch(const BatchPlan& plan) {
    const WideCache cache(db);
    WriteScope write(*this, "importBatch", "nothing of this import was stored");
    storeBatch(plan, write);
    return write.finish();
}

namespace {

// The plan made again from the catalogue as it stands inside the write; false
// (reported) when it cannot be read whole.
bool replanned(CatalogueStore& store, const BatchPlan& plan, BatchPlan& again) {
    std::vector<std::u16string> paths;
    paths.reserve(plan.files.size());
    for (const auto& file : plan.files) paths.push_back(file.location);
    BatchPlanner planner(std::move(paths), plan.pathForm);
    const char* prefix = "Failed to read the catalogue again: ";
    if (!store.readLocations([&](std::string_view location) { planner.storedLocation(location); }, prefix) ||
        !store.readTagNames([&](std::string_view name) { planner.storedTagName(name); }, prefix))
        return false;
    again = planner.plan();
    return true;
}

}  // namespace

void SqliteStore::storeBatch(const BatchPlan& given, WriteScope& write) {
    const BatchPlan* plan = &given;
    BatchPlan again;
    // An empty batch writes nothing, so it needs no write lock (a read-only
    // catalogue can be re-imported without a failure).
    if (!given.files.empty()) {
        if (!write.begin()) return;
        if (!given.catalogueRead) {
            write.fail(
                "The catalogue could not be read, so new files could not be told from those it holds; nothing of "
                "this import was stored. Try again.");
            return;
        }
        // Written to since the plan was read (by another program, or by this
        // one): the plan is checked again under the write lock, so two imports
        // of one folder never store a file or a tag twice.
        if (changeMark() != given.readMark || !given.readMark) {
            if (!replanned(*this, given, again)) {
                write.fail("The catalogue could not be read again; nothing of this import was stored. Try again.");
                return;
            }
            plan = &again;
        }
    }
    // The links need the file and tag rows of the first two steps; after a
    // failed step the batch is lost anyway, so the others are not tried.
    std::vector<long long> fileUIDs;
    if (insertFiles(plan->files, fileUIDs) || write.failed()) return;
    if (insertTags(plan->newTags) || write.failed()) return;
    if (insertFileTagIntersections(*plan, fileUIDs)) return;
}
