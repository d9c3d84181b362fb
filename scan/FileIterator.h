// The directory walk of an import: every regular file below a top folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ImportWatcher;

class FileIterator {
public:
    virtual ~FileIterator() = default;

    // Appends the full path of every regular file below topFolder to
    // foundFiles, depth first in listing order, and counts each one in
    // filesProcessed ("Processed N so far" every 500). Paths are the platform's
    // prefix + topFolder + separator + relative path. Links to folders are not
    // entered; a link to a file is recorded under its own path. A missing top
    // folder, or one that is no folder, yields nothing and no message. Entries
    // and folders that cannot be read, and names that are not valid text (a
    // folder with all it holds), are reported on the error stream and skipped;
    // the walk goes on with the rest. A watcher, if given, hears of every
    // entry and may stop the walk: false then, true when it ran to its end.
    // With keep given, only the files it accepts are appended (all are still
    // counted): an import needs its model files alone, and most of a
    // library's files are not. keep is given a file's name or its whole path,
    // so it judges by the end alone (an extension). A folder or file below
    // topFolder whose name matches ignorePatterns() is passed over: not
    // entered, counted or appended.
    bool walk(std::u16string topFolder, std::atomic<std::int32_t>& filesProcessed,
              std::vector<std::u16string>& foundFiles, ImportWatcher* watcher = nullptr,
              bool (*keep)(const std::u16string& name) = nullptr);
};
