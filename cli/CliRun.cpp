#include "cli/CliRun.h"

#include "app/AboutWindow.h"
#include "app/CommandLineModel.h"
#include "app/MainWindow.h"
#include "cli/CliArguments.h"
#include "cli/Json.h"
#include "cli/TerminalPrompts.h"
#include "catalogue/TagChange.h"
#include "core/Console.h"
#include "core/TextConversion.h"
#include "platform/Platform.h"
#include "scan/IgnorePatterns.h"
#include "scan/RunSTLGrab.h"
#include "session/Session.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kWrongUsage = 2;

// [Library] as the window reads it: the file types, the names passed over, the folder tags.
void readImportSettings(const std::string& iniPath) {
    setModelExtensions(readLibraryExtensions(iniPath));
    setIgnorePatterns(readIgnorePatterns(iniPath));
    session().catalogue().folderTagsFromChosen = readFolderTagsFromChosen(iniPath);
    setArchiveKinds(readLibraryArchives(iniPath));
}

int failure(const std::string& words) {
    console::err(words);
    return kFailed;
}

// A path named on the command line, absolute and without "." or "..".
std::optional<std::string> pathArgument(const std::string& argument) {
    const ArgumentPath named = pathOfArgument(argument, platform::currentFolder());
    if (!named.problem.empty()) {
        console::err(argument + ": " + named.problem);
        return std::nullopt;
    }
    return named.path;
}

std::string fileJson(const FileEntry& file) {
    return jsonObject({{"name", jsonText(file.fileName)}, {"location", jsonText(file.fileLocation)}});
}

class CliRun {
public:
    explicit CliRun(const CliRequest& request) : request(request) {}

    int run() {
        if (const int opened = openCatalogue(); opened != kDone) return opened;
        const std::string& command = request.command;
        if (command == "import") return import();
        if (command == "files") return files();
        if (command == "tags") return tags();
        if (command == "tag add") return addTags();
        if (command == "tag remove") return removeTags();
        if (command == "tag rename") return renameTag();
        if (command == "tag delete") return deleteTag();
        if (command == "check") return check();
        return thumbnails();
    }

private:
    // The catalogue the options name, open; the lists are read by each command as it needs them.
    int openCatalogue() {
        Session& one = session();
        if (request.server) {
            if (!one.openServer(*request.server, "")) return kFailed;
        } else {
            const std::string& path = *request.catalogue;
            const bool there = platform::pathExists(path);
            // Only an import makes a catalogue: a misspelt name for a query is an error, not a new file.
            if (!there && request.command != "import") return failure("No catalogue at " + path + ".");
            const bool empty = there && platform::fileSize(path) == std::optional<std::uint64_t>(0);
            if (!one.openCatalogueFile(path, !there || empty)) return kFailed;
            one.databasePath = path;
            one.databaseName = path;
        }
        one.databaseSelected = true;
        return kDone;
    }

    // One write for all the lines: a flush per line would cost more than the
    // query for a list of a hundred thousand files.
    static void print(const std::vector<std::string>& lines) {
        if (lines.empty()) return;
        std::string text;
        for (const std::string& line : lines) (text += line) += '\n';
        text.pop_back();  // result() ends the last line
        console::result(text);
    }

    int readFailure() { return failure("The catalogue could not be read."); }

    // Every catalogued file into the list of all files, shown; false when the catalogue did not answer.
    static bool readAll(Session& one) {
        one.catalogue().readAllFiles(one.list.allFiles);
        one.showAllFiles();
        return !one.catalogue().lastReadFailed();
    }

    int import() {
        std::vector<std::string> folders;
        for (const std::string& argument : request.operands) {
            const std::optional<std::string> folder = pathArgument(argument);
            if (!folder) return kFailed;
            if (platform::statusOf(*folder).kind != platform::EntryKind::Directory)
                return failure(argument + ": not a folder");
            folders.push_back(*folder);
        }
        std::vector<std::string> lines, json;
        for (const std::string& folder : folders) {
            const int stored = session().importFolder(folder);
            if (stored == kImportCancelled) return failure("Import cancelled: nothing was stored.");
            if (stored != kImportStored) return failure(session().catalogue().lastWriteFailure());
            const std::int32_t processed = session().filesProcessed.load();
            lines.push_back(folder + ": " + std::to_string(processed) + " files looked at");
            json.push_back(jsonObject({{"folder", jsonText(folder)}, {"filesProcessed", std::to_string(processed)}}));
            if (!request.json) print({lines.back()});
        }
        if (request.json) print({jsonObject({{"imported", jsonArray(json)}})});
        return kDone;
    }

    int files() {
        Session& one = session();
        for (const std::string& tag : request.tags) one.selectTag(tag);
        one.list.tagMatch = request.allTags ? TagMatch::All : TagMatch::Any;
        bool read = true;
        // The filter looks through the files as last read; without tags that is all of them.
        if (request.filter)
            read = (!request.tags.empty() || readAll(one)) && one.filterFiles(*request.filter);
        else if (!request.tags.empty())
            read = one.filterByTags();
        else
            read = readAll(one);
        if (!read) return readFailure();
        const std::vector<FileEntry>& shown = one.list.shownFiles();
        if (request.json) {
            std::vector<std::string> entries;
            entries.reserve(shown.size());
            for (const FileEntry& file : shown) entries.push_back(fileJson(file));
            print({jsonObject({{"files", jsonArray(entries)}})});
            return kDone;
        }
        // A hundred thousand locations are written as one text, built once.
        std::size_t bytes = 0;
        for (const FileEntry& file : shown) bytes += file.fileLocation.size() + 1;
        std::string text;
        text.reserve(bytes);
        for (const FileEntry& file : shown) (text += file.fileLocation) += '\n';
        if (!text.empty()) {
            text.pop_back();  // result() ends the last line
            console::result(text);
        }
        return kDone;
    }

    int tags() {
        std::vector<std::string> names;
        if (request.file) {
            const std::optional<std::string> path = pathArgument(*request.file);
            if (!path) return kFailed;
            names = session().tagsOfFile(*path);
        } else {
            for (const std::u16string& tag : session().catalogue().getAllTags()) names.push_back(wideToUtf8(tag));
        }
        if (session().catalogue().lastReadFailed()) return readFailure();
        if (!request.json) {
            print(names);
            return kDone;
        }
        std::vector<std::string> json;
        for (const std::string& name : names) json.push_back(jsonText(name));
        print({jsonObject({{"tags", jsonArray(json)}})});
        return kDone;
    }

    // The files after "--", absolute; nothing when one of them is no usable path (said).
    std::optional<std::vector<std::string>> pathLocations() {
        std::vector<std::string> locations;
        for (const std::string& argument : request.paths) {
            const std::optional<std::string> path = pathArgument(argument);
            if (!path) return std::nullopt;
            locations.push_back(*path);
        }
        return locations;
    }

    int addTags() {
        const std::optional<std::vector<std::string>> chosen = pathLocations();
        if (!chosen) return kFailed;
        const std::vector<std::string>& locations = *chosen;
        std::string text;
        for (const std::string& tag : request.operands) text += (text.empty() ? "" : ",") + tag;
        const TagsSaved saved = session().addTags(text, locations);
        if (!saved.saved)
            return failure("Failed to save tags" + (saved.reason.empty() ? std::string(".") : ": " + saved.reason));
        std::vector<std::string> json;
        for (const std::string& location : locations) json.push_back(jsonText(location));
        print({request.json ? jsonObject({{"tagged", jsonArray(json)}})
                            : "Tags saved to " + countText(locations.size(), "file", "files") + "."});
        return kDone;
    }

    // A tag edit's outcome: what changed, in words or as JSON.
    int tagEdited(bool done, const std::string& member, const std::vector<std::string>& values,
                  const std::string& words) {
        if (!done) return kFailed;  // the session said why
        std::vector<std::string> json;
        for (const std::string& value : values) json.push_back(jsonText(value));
        print({request.json ? jsonObject({{member, jsonArray(json)}}) : words});
        return kDone;
    }

    int removeTags() {
        const std::optional<std::vector<std::string>> locations = pathLocations();
        if (!locations) return kFailed;
        const bool done = session().removeTags(request.operands, *locations);
        return tagEdited(done, "untagged", *locations,
                         "Tags removed from " + countText(locations->size(), "file", "files") + ".");
    }

    int renameTag() {
        const std::string& from = request.operands[0];
        const std::string to = trimTagName(request.operands[1]);
        // The window asks before a merge; here the command line must have said so.
        if (!request.merge && renameRefusal(from, to).empty() && session().catalogue().filesCarryingTag(to) >= 0)
            return failure("A tag named \"" + to + "\" exists already; give --merge to merge \"" + from +
                           "\" into it.");
        const bool done = session().renameTag(from, to, request.merge);
        return tagEdited(done, "renamed", {from, to}, "Renamed \"" + from + "\" to \"" + to + "\".");
    }

    int deleteTag() {
        const std::string& tag = request.operands[0];
        const bool done = session().deleteTag(tag, false);
        return tagEdited(done, "deleted", {tag}, "Deleted \"" + tag + "\".");
    }

    static std::string rowJson(const CheckedFile& row) {
        return jsonObject({{"name", jsonText(row.file.entry.fileName)},
                           {"location", jsonText(row.file.entry.fileLocation)},
                           {"finding", jsonText(row.finding)},
                           {"belowAbsentFolder", row.belowAbsentFolder ? "true" : "false"}});
    }

    int check() {
        const std::optional<LibraryCheck> found = session().checkCatalogue();
        if (!found) return kFailed;
        std::size_t removed = 0, kept = 0;
        if (request.remove) {
            // Files below a folder that is missing or empty are most likely on
            // a drive or share that is not connected: kept, as the window
            // keeps them unless the user names them.
            std::vector<long long> uids;
            for (const CheckedFile& row : found->missing) {
                if (row.belowAbsentFolder)
                    ++kept;
                else
                    uids.push_back(row.file.fileUID);
            }
            if (!uids.empty() && !session().removeFiles(uids)) return kFailed;
            removed = uids.size();
            console::err("Removed " + countText(removed, "missing file", "missing files") + " from the catalogue.");
            for (const AbsentFolder& absent : found->absentFolders)
                console::err("Kept " + countText(absent.files, "file", "files") + " below " + absent.folder +
                             ": the folder is missing or empty.");
        }
        if (!request.json) {
            std::vector<std::string> rows;
            for (const CheckedFile& row : found->missing)
                rows.push_back(row.file.entry.fileLocation + "\t" + row.finding);
            for (const CheckedFile& row : found->unchecked)
                rows.push_back(row.file.entry.fileLocation + "\tcould not be checked: " + row.finding);
            print(rows);
            return kDone;
        }
        std::vector<std::string> missing, unchecked, folders;
        for (const CheckedFile& row : found->missing) missing.push_back(rowJson(row));
        for (const CheckedFile& row : found->unchecked) unchecked.push_back(rowJson(row));
        for (const AbsentFolder& absent : found->absentFolders)
            folders.push_back(
                jsonObject({{"folder", jsonText(absent.folder)}, {"files", std::to_string(absent.files)}}));
        print({jsonObject({{"checked", std::to_string(found->checked)},
                           {"missing", jsonArray(missing)},
                           {"unchecked", jsonArray(unchecked)},
                           {"absentFolders", jsonArray(folders)},
                           {"removed", std::to_string(removed)},
                           {"kept", std::to_string(kept)}})});
        return kDone;
    }

    int thumbnails() {
        Session& one = session();
        if (!readAll(one)) return readFailure();
        const ThumbnailRun run = one.makeMissingThumbnails([] { return !platform::interrupted(); });
        for (const auto& [location, why] : run.failed) console::err(why.empty() ? location + ": not made" : why);
        if (!run.rendererFailure.empty()) return failure("Thumbnails cannot be made: " + run.rendererFailure);
        if (run.stopped) return failure("Stopped: the thumbnails made so far are kept.");
        if (request.json) {
            std::vector<std::string> failed;
            for (const auto& [location, why] : run.failed)
                failed.push_back(jsonObject({{"location", jsonText(location)}, {"error", jsonText(why)}}));
            print({jsonObject({{"made", std::to_string(run.made)},
                               {"cached", std::to_string(run.cached)},
                               {"failedBefore", std::to_string(run.failedBefore)},
                               {"notOnDisk", std::to_string(run.notOnDisk)},
                               {"failed", jsonArray(failed)}})});
        } else {
            print({std::to_string(run.made) + " made, " + std::to_string(run.cached) + " already there, " +
                   std::to_string(run.failed.size() + run.failedBefore) + " failed, " + std::to_string(run.notOnDisk) +
                   " not on the disk"});
        }
        return kDone;
    }

    const CliRequest& request;
};

}  // namespace

int runCli(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    const ParsedArguments parsed = parseCliArguments(arguments);
    if (!parsed.request) {
        console::err("dravenmoss-cli: " + parsed.usageError);
        console::err("Try 'dravenmoss-cli --help'.");
        return kWrongUsage;
    }
    const CliRequest& request = *parsed.request;
    // An argument is seen by every user of the machine (the process list, the
    // shell's history): the password comes from libpq's own places only.
#ifndef DRAVENMOSS_WITHOUT_SERVER_STORE  // no server, so no connection text to check
    if (request.server && conninfoHoldsPassword(*request.server)) {
        console::err(
            "dravenmoss-cli: --server carries a password; put it in libpq's password file (~/.pgpass) or "
            "PGPASSWORD instead");
        return kWrongUsage;
    }
#endif
    if (request.version) {
        console::result(std::string("dravenmoss-cli ") + programVersion);
        return kDone;
    }
    if (request.help) {
        console::result(cliHelp(request.command));
        return kDone;
    }
    // Standard output carries the results alone, and the error stream what
    // went wrong: the window's report lines (which open, what was inserted)
    // are heard by listeners only.
    console::setOutLines(console::OutLines::Heard);
    static TerminalPrompts terminal;
    setStandardPrompts(&terminal);
    // The window's settings, read the same way: a command line needs no window size.
    if (request.config) {
        if (platform::statusOf(*request.config).kind != platform::EntryKind::RegularFile)
            return failure("Cannot read the settings file " + *request.config + ".");
        readImportSettings(*request.config);
    } else if (platform::pathExists("config.ini")) {
        readImportSettings("config.ini");
    }
    // Ctrl-C stops a long command cleanly (nothing of an import stored, no
    // picture half written), from its start: the catalogue may take a while to open.
    const bool stoppable = request.command == "import" || request.command == "thumbnails";
    if (stoppable) platform::catchInterrupt(true);
    const int status = CliRun(request).run();
    if (stoppable) platform::catchInterrupt(false);
    return status;
}
