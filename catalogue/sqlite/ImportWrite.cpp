// The file store's write of one planned import batch: files, folder tags and
// links in one transaction.
#include <sqlite3.h>

#include "catalogue/sqlite/SqliteStore.h"
#include "catalogue/sqlite/Statement.h"
#include "catalogue/sqlite/WriteScope.h"

int SqliteStore::writeBatch(const BatchPlan& plan) {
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
