// The facade: every operation goes to the store in use; an import is planned
// here and written by the store.
#include "catalogue/DatabaseCalls.h"

#include <fstream>
#include <optional>
#include <string_view>

#include "catalogue/sqlite/SqliteStore.h"
#include "core/Console.h"
#include "core/DiagnosticFiles.h"

// Opens, reads and edits a catalogue through one owned store, and plans imports itself. An import
// takes two steps: registerFoundFiles keeps the model paths, feeds stored locations and tag names
// to a BatchPlanner and returns its plan, then processPendingFiles hands that plan to the store.
// Queries that return file entries create a list and let their read counterpart fill it. Result
// codes come back from the store unchanged.
DatabaseCalls::DatabaseCalls() : DatabaseCalls(std::make_unique<SqliteStore>()) {}

// Takes ownership of the store, which must not be null: the methods dereference it without a
// check.
DatabaseCalls::DatabaseCalls(std::unique_ptr<CatalogueStore> store) : catalogue(std::move(store)) {}

DatabaseCalls::~DatabaseCalls() = default;

// The assignment destroys the former store, so a reference taken earlier from store() dangles
// afterwards. Busy timeout, hook and import wait are handed to a store and not kept here, so a new
// store needs them set again.
void DatabaseCalls::useStore(std::unique_ptr<CatalogueStore> store) {
    catalogue = std::move(store);
}

int DatabaseCalls::openConnection(const char* path) {
    return catalogue->openExisting(path);
}

int DatabaseCalls::openDatabase(const char* path) {
    return catalogue->openOrCreate(path);
}

void DatabaseCalls::closeConnection() {
    catalogue->close();
}

void DatabaseCalls::setBusyTimeout(int milliseconds) {
    catalogue->setBusyTimeout(milliseconds);
}

void DatabaseCalls::whileBusy(std::function<bool()> hook) {
    catalogue->whileBusy(std::move(hook));
}

// With the default extensions, A.STL, b.txt and c.obj leave A.STL and c.obj to plan, in that
// order, since ASCII capitals match too.
BatchPlan DatabaseCalls::registerFoundFiles(std::vector<std::u16string> foundPaths) {
    std::vector<std::u16string> models;
    models.reserve(foundPaths.size());
    for (auto& path : foundPaths) {
        if (isModelFile(path)) models.push_back(std::move(path));
    }
    // The list now mixes rejected paths with moved-from strings, neither of which may be used
    // further.
    foundPaths.clear();
    const bool anyModel = !models.empty();
    if (!anyModel) console::err("No valid files with specified extensions to insert.");

    // Opening truncates what an earlier run left in the log. A failure is reported but does not
    // stop the planning.
    std::ofstream errorLog(diagnostics::pathOf("InsertErrors.log"), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!errorLog) console::err("Unable to open error log file for writing.");

    // pathForm is read here, so a caller that wants another form must set it before this call.
    BatchPlanner planner(std::move(models), pathForm);
    // Taken before the tables are read, so that a change made during the reading is not hidden
    // behind a newer mark.
    const std::optional<long long> mark = catalogue->changeMark();
    // With nothing to compare no table needs reading; an empty batch must
    // plan (and store) nothing even on a catalogue that cannot be read.
    const bool read =
        !anyModel || (catalogue->readLocations([&](std::string_view location) { planner.storedLocation(location); },
                                               "Failed to prepare statement: ") &&
                      catalogue->readTagNames([&](std::string_view name) { planner.storedTagName(name); },
                                              "Error preparing query selectTagCheck for select: "));
    // Reading can fail after some locations have reached the planner, or after all of them when
    // only the tag names fail. They are dropped so that the plan does not rest on half a reading.
    if (!read) planner.forgetStoredLocations();
    BatchPlan plan = planner.plan();
    // Also true for a batch without model files, where no table was read.
    plan.catalogueRead = read;
    plan.readMark = mark;
    if (plan.files.empty()) console::err("All files are either invalid or already exist in the database.");
    return plan;
}

void DatabaseCalls::setImportWait(ImportWait wait) {
    catalogue->setImportWait(std::move(wait));
}

int DatabaseCalls::processPendingFiles(const BatchPlan& plan) {
    return catalogue->writeBatch(plan);
}

// A plan whose catalogueRead is false is passed on too; nothing is checked between the two steps.
int DatabaseCalls::importFiles(std::vector<std::u16string> foundPaths) {
    return processPendingFiles(registerFoundFiles(std::move(foundPaths)));
}

int DatabaseCalls::addTagsToFiles(std::u16string tagText, std::vector<std::u16string> filePaths) {
    return catalogue->addTags(typedTagNames(tagText), filePaths);
}

int DatabaseCalls::addTagsToFiles(const std::u16string& tagText, const std::vector<std::u16string>& filePaths,
                                  TagChange& change) {
    return catalogue->addTagsRecorded(typedTagNames(tagText), filePaths, change);
}

std::u16string DatabaseCalls::getFileUID(std::u16string filePath) {
    return catalogue->getFileUID(filePath);
}

std::vector<std::u16string> DatabaseCalls::getAllTags() {
    return catalogue->getAllTags();
}

// An empty list may mean no rows or a failed query; lastReadFailed tells which.
std::vector<FileEntry> DatabaseCalls::getAllFiles() {
    std::vector<FileEntry> files;
    readAllFiles(files);
    return files;
}

void DatabaseCalls::readAllFiles(std::vector<FileEntry>& files) {
    catalogue->readAllFiles(files);
}

std::vector<FileEntry> DatabaseCalls::getFilesByTags(std::vector<std::string> tagNames) {
    std::vector<FileEntry> files;
    readFilesByTags(tagNames, files);
    return files;
}

void DatabaseCalls::readFilesByTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) {
    catalogue->readFilesByTags(tagNames, files);
}

// Needs no object, and gives SqliteStore's statement even while another store is in use.
std::string DatabaseCalls::filesByTagsSql(std::size_t names) {
    return SqliteStore::filesByTagsSql(names);
}

std::vector<std::string> DatabaseCalls::getTagsForFile(std::string fileLocation) {
    return catalogue->getTagsForFile(fileLocation);
}

std::vector<std::u16string> DatabaseCalls::getTagUIDsForNames(std::vector<std::string> tagNames) {
    return catalogue->getTagUIDsForNames(tagNames);
}

// No value means the reading failed, while an empty list inside means there are no rows; callers
// must keep the two apart.
std::optional<std::vector<CataloguedFile>> DatabaseCalls::getCataloguedFiles() {
    return catalogue->getCataloguedFiles();
}

int DatabaseCalls::removeFiles(const std::vector<long long>& fileUIDs) {
    return catalogue->removeFiles(fileUIDs);
}

int DatabaseCalls::removeTagsFromFiles(const std::vector<std::string>& tagNames,
                                       const std::vector<std::string>& fileLocations, TagChange& change) {
    return catalogue->removeTagsFromFiles(tagNames, fileLocations, change);
}

int DatabaseCalls::renameTag(const std::string& from, const std::string& to, TagChange& change) {
    return catalogue->renameTag(from, to, change);
}

int DatabaseCalls::mergeTag(const std::string& from, const std::string& into, TagChange& change) {
    return catalogue->mergeTag(from, into, change);
}

int DatabaseCalls::deleteTag(const std::string& name, TagChange& change) {
    return catalogue->deleteTag(name, change);
}

int DatabaseCalls::undoTagChange(const TagChange& change, UndoShortfall& shortfall) {
    return catalogue->undoTagChange(change, shortfall);
}

std::vector<TagCount> DatabaseCalls::tagCountsOfFiles(const std::vector<std::string>& fileLocations) {
    return catalogue->tagCountsOfFiles(fileLocations);
}

// Zero means the tag exists but no file carries it, so test for -1 before using the result as a
// count.
long long DatabaseCalls::filesCarryingTag(const std::string& name) {
    return catalogue->filesCarryingTag(name);
}

// For red and blue, a file tagged only red is left out here, though getFilesByTags returns it.
std::vector<FileEntry> DatabaseCalls::getFilesByAllTags(const std::vector<std::string>& tagNames) {
    std::vector<FileEntry> files;
    readFilesByAllTags(tagNames, files);
    return files;
}

void DatabaseCalls::readFilesByAllTags(const std::vector<std::string>& tagNames, std::vector<FileEntry>& files) {
    catalogue->readFilesByAllTags(tagNames, files);
}
