#include "session/Session.h"

#include <algorithm>
#include <set>

#include "catalogue/BatchPlan.h"
#ifndef DRAVENMOSS_WITHOUT_SERVER_STORE
#include "catalogue/PgConnection.h"
#include "catalogue/PgStore.h"
#endif
#include "catalogue/sqlite/SqliteStore.h"
#include "core/Console.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "scan/ImportWatcher.h"
#include "scan/RunSTLGrab.h"
#include "session/Prompts.h"
#include "thumbnail/Thumbnails.h"
#include "viewer/ArchiveMember.h"

const char* const kNoTagEntered = "No tag entered.";
const char* const kNoFileChosen = "No file chosen: right-click a file, or Ctrl-click several, then Add Tags.";
const char* const kNoFileToUntag = "No file chosen: right-click a file, or Ctrl-click several, then Remove Tags.";

namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::string sizeText(const std::string& location) {
    const auto bytes = platform::fileSize(location);
    return bytes ? byteSizeText(*bytes) : "unknown (file not readable)";
}

// A failure the user is told of, and the console too.
void tell(const std::string& words) {
    console::err(words);
    prompts().alert(words);
}

std::string joinTags(const std::vector<std::string>& tags) {
    std::string text;
    for (const std::string& tag : tags) text += (text.empty() ? "" : ", ") + tag;
    return text;
}

// The import's "skipped: ..." lines for an alert, the first few in full.
std::string skippedText(const std::vector<std::string>& skipped) {
    constexpr std::size_t kShown = 10;
    std::string text = countText(skipped.size(), "item was", "items were") + " skipped while looking into archives:";
    for (std::size_t i = 0; i < skipped.size() && i < kShown; ++i) text += "\n" + skipped[i];
    if (skipped.size() > kShown)
        text += "\n(the console lists the other " + std::to_string(skipped.size() - kShown) + ")";
    return text;
}

}  // namespace

std::vector<std::string> ListModel::chosenLocations() const {
    std::vector<std::string> locations;
    const std::vector<FileEntry>& files = shownFiles();
    for (const std::int32_t line : chosenLines) {
        if (line < 1 || static_cast<std::size_t>(line) > files.size()) continue;
        locations.push_back(files[line - 1].fileLocation);
    }
    return locations;
}

bool nameContainsFolded(const std::string& name, const std::string& loweredPattern) {
    if (loweredPattern.empty()) return true;
    if (loweredPattern.size() > name.size()) return false;
    // Folding while comparing spares a lower-cased copy of every name.
    return std::search(name.begin(), name.end(), loweredPattern.begin(), loweredPattern.end(),
                       [](char fromName, char fromPattern) { return foldAscii(fromName) == fromPattern; }) !=
           name.end();
}

#ifndef DRAVENMOSS_WITHOUT_SERVER_STORE
bool conninfoHoldsPassword(const std::string& conninfo) {
    return scrubSecrets(conninfo, conninfo, "") != conninfo;
}
#endif

Session::Session() : catalogueCalls(std::make_unique<DatabaseCalls>()) {}

Session& session() {
    static Session one;
    return one;
}

void Session::reset() {
    // The workers' fingerprints are of this catalogue's files.
    fingerprints.stop();
    // The start's store is the file's, without a connection (a server's store
    // in use is closed with it).
    catalogueCalls->useStore(std::make_unique<SqliteStore>());
    // The lists' options and the undo record are the run's, as the rest.
    list = ListModel();
    tagUndo.forget();
    databasePath.clear();
    databaseName.clear();
    databaseSelected = false;
    filesProcessed = 0;
}

std::optional<std::string> Session::chooseCatalogueFile() {
    std::optional<std::string> chosen =
        prompts().chooseFile({"Open or Create Database", "SQLite Database\t*.db", true});
    if (!chosen) return std::nullopt;
    std::string path = *chosen;
    // The catalogue in use is replaced only once the chosen one is open; a
    // failure leaves it, and everything shown of it, as it was.
    if (platform::pathExists(path)) {
        console::out("Selected Database: " + path);
        // A file of no bytes is an empty database: it becomes a new catalogue.
        const bool empty = platform::fileSize(path) == std::optional<std::uint64_t>(0);
        if (!openCatalogueFile(path, empty)) return std::nullopt;
    } else {
        if (prompts().question("File does not exist. Create new database?", "Cancel", "Create") != 1)
            return std::nullopt;
        if (!endsWith(path, ".db")) path += ".db";
        if (!openCatalogueFile(path, true)) return std::nullopt;
    }
    databasePath = path;
    return path;
}

bool Session::openCatalogueFile(const std::string& path, bool create) {
    // A catalogue of another store in use (a server's) is replaced by the
    // file's store only once the file is open.
    if (dynamic_cast<SqliteStore*>(&catalogueCalls->store()) == nullptr) {
        auto file = std::make_unique<SqliteStore>();
        if ((create ? file->openOrCreate(path) : file->openExisting(path)) != 0) {
            prompts().alert(file->lastOpenFailure());
            return false;
        }
        fingerprints.stop();
        catalogueCalls->useStore(std::move(file));
        return true;
    }
    // The file's store closes its catalogue to open the next.
    fingerprints.stop();
    const int opened =
        create ? catalogueCalls->openDatabase(path.c_str()) : catalogueCalls->openConnection(path.c_str());
    if (opened != 0) prompts().alert(catalogueCalls->lastOpenFailure());
    return opened == 0;
}

#ifdef DRAVENMOSS_WITHOUT_SERVER_STORE
bool Session::openServer(const std::string&, std::string, bool*) {
    prompts().alert("This build has no catalogue server; open a catalogue file instead.");
    return false;
}
#else
bool Session::openServer(const std::string& conninfo, std::string password, bool* wantedPassword) {
    // The catalogue in use is replaced only once the server's is open.
    auto store = std::make_unique<PgStore>();
    store->setPassword(std::move(password));
    password.clear();
    if (store->openOrCreate(conninfo) != kCatalogueDone) {
        const bool onlyPassword = store->lastOpenWantedPassword();
        if (wantedPassword != nullptr) *wantedPassword = onlyPassword;
        // The caller that asked asks for the password instead.
        if (wantedPassword == nullptr || !onlyPassword) prompts().alert(store->lastOpenFailure());
        return false;
    }
    store->onReadFailure([](const std::string& words) { prompts().alert(words); });
    databaseName = store->displayName();
    fingerprints.stop();
    catalogueCalls->useStore(std::move(store));
    databasePath = scrubSecrets(conninfo, conninfo, "");
    return true;
}
#endif

void Session::readOpenedCatalogue(const std::string& name) {
    databaseName = name;
    databaseSelected = true;
    // Nothing of another catalogue can be undone in this one.
    tagUndo.forget();
    list.allTags = readTags().value_or(std::vector<std::u16string>{});
    list.allFiles = catalogueCalls->getAllFiles();
    showAllFiles();
}

int Session::importFolder(const std::string& folder) {
    filesProcessed = 0;
    const std::unique_ptr<ImportWatcher> watcher = prompts().watchImport();
    // What an import leaves out of the archives it looks into is said to the
    // user as well: the console is not where a user looks.
    std::vector<std::string> skipped;
    int stored = kImportStored;
    {
        importing = true;
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{importing};
        const console::Listening listening([&skipped](console::Stream stream, const std::string& text) {
            if (stream == console::Stream::Err && text.rfind("skipped: ", 0) == 0) skipped.push_back(text);
        });
        stored = RunSTLGrab().run(cstrToWide(folder.c_str()), *catalogueCalls, filesProcessed, watcher.get());
    }
    if (!skipped.empty()) prompts().alert(skippedText(skipped));
    return stored;
}

Session::Refreshed Session::refreshLists() {
    Refreshed refreshed;
    // Read into the lists' own strings; a catalogue that does not answer now
    // (a server out of reach, which the user is told of) leaves them as they were.
    readAllFiles();
    if (!catalogueCalls->lastReadFailed()) {
        showAllFiles();
        refreshed.files = true;
    }
    if (std::optional<std::vector<std::u16string>> tags = readTags()) {
        list.allTags = std::move(*tags);
        refreshed.tags = true;
    }
    return refreshed;
}

bool Session::filterFiles(const std::string& text) {
    list.fileFilter = text;
    const std::string pattern = toLower(text);
    // Clearing the filter is the moment to pick up files registered since the last read.
    if (pattern.empty()) readAllFiles();
    if (catalogueCalls->lastReadFailed()) return false;

    // Kept from keystroke to keystroke so its strings are reused.
    static std::vector<FileEntry> taggedFiles;
    if (!list.selectedTags.empty()) readTaggedFiles(taggedFiles);
    if (catalogueCalls->lastReadFailed()) return false;
    const std::vector<FileEntry>& candidates = list.selectedTags.empty() ? list.allFiles : taggedFiles;

    // Matches overwrite the previous result in place: its strings keep their
    // buffers, which spares an allocation per match on every keystroke.
    std::vector<FileEntry>& filtered = list.filteredFiles;
    std::size_t matches = 0;
    for (const FileEntry& candidate : candidates) {
        if (!nameContainsFolded(candidate.fileName, pattern) &&
            !(list.filterFolders && folderContainsFolded(candidate.fileLocation, pattern)))
            continue;
        if (matches < filtered.size())
            filtered[matches] = candidate;
        else
            filtered.push_back(candidate);
        ++matches;
    }
    filtered.resize(matches);
    list.shown = ShownList::Filtered;
    list.chosenLines.clear();
    return true;
}

void Session::selectTag(const std::string& tag) {
    std::vector<std::string>& tags = list.selectedTags;
    if (std::find(tags.begin(), tags.end(), tag) == tags.end()) tags.push_back(tag);
}

void Session::unselectTag(const std::string& tag) {
    std::vector<std::string>& tags = list.selectedTags;
    tags.erase(std::remove(tags.begin(), tags.end(), tag), tags.end());
}

void Session::readTaggedFiles(std::vector<FileEntry>& files) {
    if (list.tagMatch == TagMatch::All)
        catalogueCalls->readFilesByAllTags(list.selectedTags, files);
    else
        catalogueCalls->readFilesByTags(list.selectedTags, files);
    if (list.sortFiles && !catalogueCalls->lastReadFailed()) orderFiles(files);
}

void Session::readAllFiles() {
    readAllFilesInOrder(*catalogueCalls, list.allFiles, list.sortFiles);
}

std::optional<std::vector<std::u16string>> Session::readTags() {
    std::vector<std::u16string> tags = catalogueCalls->getAllTags();
    if (catalogueCalls->lastReadFailed()) return std::nullopt;
    if (list.sortTags) orderTags(tags);
    return tags;
}

bool Session::filterByTags() {
    readTaggedFiles(list.filteredFiles);
    if (catalogueCalls->lastReadFailed()) return false;
    list.shown = ShownList::Filtered;
    // A refill names new entries on the old line numbers, so a recorded
    // selection would point at files the user never chose.
    list.chosenLines.clear();
    return true;
}

void Session::showAllFiles() {
    // A list read anew (an open, an import) comes in the catalogue's order.
    if (list.sortFiles) orderFiles(list.allFiles);
    list.shown = ShownList::All;
    list.chosenLines.clear();
}

std::optional<std::vector<std::u16string>> Session::tagsMatching(const std::string& text) {
    list.tagFilter = text;
    const std::u16string pattern = toLowerWide(utf8ToWide(text));
    // All tag names are offered whatever the selection: the list shows names,
    // and choosing one adds its text to the selection.
    std::optional<std::vector<std::u16string>> read = readTags();
    if (!read) return std::nullopt;
    std::vector<std::u16string>& tags = *read;
    if (pattern.empty()) return tags;
    std::vector<std::u16string> matching;
    for (std::u16string& tag : tags)
        if (pattern.size() <= tag.size() && toLowerWide(tag).find(pattern) != std::u16string::npos)
            matching.push_back(std::move(tag));
    return matching;
}

TagsSaved Session::addTags(const std::string& text, const std::vector<std::string>& locations) {
    // Nothing to tag or nothing to tag with would store nothing: a failure,
    // said before the catalogue is asked.
    const char* refused = text.empty() ? kNoTagEntered : locations.empty() ? kNoFileChosen : nullptr;
    if (refused != nullptr) {
        console::err(std::string("Failed to save tags: ") + refused);
        return {false, refused};
    }
    std::vector<std::u16string> paths;
    paths.reserve(locations.size());
    for (const std::string& path : locations) paths.push_back(utf8ToWide(path));
    const std::u16string typed = cstrToWide(text.c_str());
    TagChange change;
    const int result = catalogueCalls->addTagsToFiles(typed, paths, change);
    if (result == 0 && !change.empty()) {
        const std::vector<std::u16string> names = typedTagNames(typed);
        const std::set<std::u16string> distinct(names.begin(), names.end());
        tagUndo.record(std::move(change), addTagsLabel(distinct.size(), paths.size()));
    }
    return {result == 0, catalogueCalls->lastWriteFailure()};
}

std::vector<std::string> Session::tagsOfFile(const std::string& location) {
    list.chosenFileLocation = location;
    return catalogueCalls->getTagsForFile(location);
}

bool Session::keepTagChange(int result, TagChange change, std::string what) {
    if (result != kCatalogueDone) {
        tell(catalogueCalls->lastWriteFailure());
        return false;
    }
    tagUndo.record(std::move(change), std::move(what));
    return true;
}

bool Session::removeTags(const std::vector<std::string>& tags, const std::vector<std::string>& locations) {
    if (locations.empty()) {
        tell(kNoFileToUntag);
        return false;
    }
    if (tags.empty()) {
        tell("No tag checked: check the tags to take off the chosen files.");
        return false;
    }
    TagChange change;
    const int result = catalogueCalls->removeTagsFromFiles(tags, locations, change);
    if (!keepTagChange(result, std::move(change), removeTagsLabel(tags.size(), locations.size()))) return false;
    readListsAfterTagChange();
    return true;
}

bool Session::renameTag(const std::string& tag, const std::string& typed, bool merge) {
    const std::string name = trimTagName(typed);
    const std::string refused = renameRefusal(tag, name);
    if (!refused.empty()) {
        tell(refused);
        return false;
    }
    const long long existing = catalogueCalls->filesCarryingTag(name);
    TagChange change;
    if (existing >= 0) {
        const long long own = catalogueCalls->filesCarryingTag(tag);
        if (!merge && prompts().question(mergeQuestion(tag, own < 0 ? 0 : own, name, existing), "Cancel", "Merge") != 1)
            return false;
        const int result = catalogueCalls->mergeTag(tag, name, change);
        if (!keepTagChange(result, std::move(change), mergeLabel(tag, name))) return false;
    } else {
        const int result = catalogueCalls->renameTag(tag, name, change);
        if (!keepTagChange(result, std::move(change), renameLabel(tag, name))) return false;
    }
    renameInSelection(list.selectedTags, tag, name);
    readListsAfterTagChange();
    return true;
}

bool Session::deleteTag(const std::string& tag, bool ask) {
    const long long files = catalogueCalls->filesCarryingTag(tag);
    // A tag gone already is not asked about: the catalogue says why it cannot be deleted.
    if (ask && files >= 0 && prompts().question(deleteQuestion(tag, files), "Cancel", "Delete") != 1) return false;
    TagChange change;
    const int result = catalogueCalls->deleteTag(tag, change);
    if (!keepTagChange(result, std::move(change), deleteLabel(tag))) return false;
    unselectTag(tag);
    readListsAfterTagChange();
    return true;
}

bool Session::undoTagChange() {
    if (!tagUndo.available()) return false;
    std::string message;
    const std::vector<TagRenaming> renamed = tagUndo.change().renamed;
    const int result = tagUndo.undo(*catalogueCalls, message);
    if (result == kCatalogueDone) {
        // A tag renamed back keeps its place in the selection, as the rename did.
        for (const auto& renaming : renamed) renameInSelection(list.selectedTags, renaming.to, renaming.from);
        readListsAfterTagChange();
    }
    if (!message.empty()) tell(result == kCatalogueDone ? "Undone in part. " + message : message);
    return result == kCatalogueDone;
}

std::optional<std::vector<TagCount>> Session::tagCountsOf(const std::vector<std::string>& locations) {
    if (locations.empty()) {
        tell(kNoFileToUntag);
        return std::nullopt;
    }
    std::vector<TagCount> counts = catalogueCalls->tagCountsOfFiles(locations);
    if (catalogueCalls->lastReadFailed()) return std::nullopt;
    return counts;
}

void Session::readListsAfterTagChange() {
    if (std::optional<std::vector<std::u16string>> tags = readTags()) list.allTags = std::move(*tags);
    readAllFiles();
    if (list.selectedTags.empty())
        showAllFiles();
    else
        filterByTags();
    if (!list.chosenFileLocation.empty())
        list.tagsOfChosenFile = catalogueCalls->getTagsForFile(list.chosenFileLocation);
}

FileProperties Session::propertiesOf(const FileEntry& entry) {
    FileProperties shown{entry.fileName,
                         entry.fileLocation,
                         sizeText(entry.fileLocation),
                         joinTags(catalogueCalls->getTagsForFile(entry.fileLocation)),
                         platform::fileModifiedText(entry.fileLocation).value_or("unknown (file not readable)"),
                         ""};
    // A member: its size as the archive's directory gives it, and the archive's time.
    if (const std::optional<ArchiveMemberPath> where = archiveMemberOf(entry.fileLocation)) {
        shown.archive = where->archive;
        const std::optional<std::uint64_t> size = archiveMemberSize(entry.fileLocation);
        shown.size = size ? std::to_string(*size) + " bytes" : "unknown (not in the archive)";
        shown.modified = platform::fileModifiedText(where->archive).value_or("unknown (file not readable)");
    }
    return shown;
}

ThumbnailRun Session::makeMissingThumbnails(const std::function<bool()>& keepGoing) {
    ThumbnailRun run;
    std::unique_ptr<thumbnail::Renderer> renderer;
    bool triedRenderer = false;
    for (const FileEntry& file : list.allFiles) {
        if (!keepGoing()) {
            run.stopped = true;
            break;
        }
        const std::string& location = file.fileLocation;
        if (!platform::pathExists(location) && !archiveMemberOf(location)) {
            ++run.notOnDisk;
            continue;
        }
        if (thumbnail::readCached(location, thumbnail::Size::Normal)) {
            ++run.cached;
            continue;
        }
        if (thumbnail::hasFreshFailEntry(location)) {
            ++run.failedBefore;
            continue;
        }
        // Made on the first picture the cache lacks: a catalogue whose
        // pictures are all there needs no GL context.
        if (!triedRenderer) {
            triedRenderer = true;
            renderer = thumbnail::Renderer::create(run.rendererFailure);
        }
        if (renderer == nullptr) break;
        const thumbnail::Result made = thumbnail::makeThumbnail(*renderer, location, thumbnail::Size::Normal);
        if (made.outcome == thumbnail::Outcome::Made || made.outcome == thumbnail::Outcome::Cached)
            ++run.made;
        else
            run.failed.emplace_back(location, made.error);
    }
    return run;
}

std::optional<std::vector<CataloguedFile>> Session::cataloguedFilesFor(const std::string& doing,
                                                                       const std::string& done) {
    if (!databaseSelected) {
        prompts().alert("Please select or create a database before " + doing + ".");
        return std::nullopt;
    }
    auto files = catalogueCalls->getCataloguedFiles();
    if (!files) prompts().alert("The catalogue's files could not be read; nothing was " + done + ".");
    return files;
}

std::optional<LibraryCheck> Session::checkCatalogue() {
    const auto files = cataloguedFilesFor("checking the library", "checked");
    if (!files) return std::nullopt;
    LibraryCheck check = checkLibrary(*files);
    for (const CheckedFile& row : check.unchecked)
        console::err("Could not check " + row.file.entry.fileLocation + ": " + row.finding);
    console::out("Checked " + std::to_string(check.checked) +
                 " catalogued files: " + std::to_string(check.missing.size()) + " missing, " +
                 std::to_string(check.unchecked.size()) + " could not be checked.");
    for (const AbsentFolder& absent : check.absentFolders) console::out(absentFolderText(absent));
    return check;
}

bool Session::removeFiles(const std::vector<long long>& fileUIDs) {
    if (catalogueCalls->removeFiles(fileUIDs) != 0) {
        prompts().alert(catalogueCalls->lastWriteFailure());
        return false;
    }
    // Both lists read again, as after an import.
    list.allFiles = catalogueCalls->getAllFiles();
    showAllFiles();
    list.allTags = readTags().value_or(std::vector<std::u16string>{});
    return true;
}

std::optional<DuplicateSearch> Session::findDuplicates() {
    const auto files = cataloguedFilesFor("looking for duplicates", "compared");
    if (!files) return std::nullopt;
    // What the background work has stored or holds for the session.
    fingerprints.poll(catalogueCalls->store());
    return ::findDuplicates(*files, fingerprints.book().all());
}
