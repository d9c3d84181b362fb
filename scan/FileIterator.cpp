#include "scan/FileIterator.h"

#include <exception>

#include "catalogue/DatabaseCalls.h"
#include "core/Console.h"
#include "platform/Platform.h"
#include "scan/IgnorePatterns.h"
#include "scan/ImportWatcher.h"

namespace {

using platform::DirEntry;
using platform::EntryKind;

void reportError(const std::u16string& text) {
    console::wideLine(console::Stream::Err, text);
}

void reportError(const std::string& text) {
    reportError(platform::utf8ToUtf16(text));
}

std::string narrow(const std::u16string& path) {
    std::string text;
    platform::utf16ToUtf8(path, text);
    return text;
}

// Only the walk root can end with the separator (a file system's root does).
std::u16string childPath(const std::u16string& folder, const std::u16string& name, char16_t separator) {
    std::u16string path;
    path.reserve(folder.size() + 1 + name.size());
    path += folder;
    if (path.empty() || path.back() != separator) path += separator;
    path += name;
    return path;
}

// One folder being walked: its listing and the next entry to handle.
struct Level {
    std::u16string folder;
    std::vector<DirEntry> entries;
    std::size_t next = 0;
};

class Walk {
public:
    Walk(std::atomic<std::int32_t>& filesProcessed, std::vector<std::u16string>& foundFiles, ImportWatcher* watcher,
         bool (*keep)(const std::u16string&))
        : filesProcessed_(filesProcessed),
          foundFiles_(foundFiles),
          watcher_(watcher),
          keep_(keep),
          separator_(platform::nativePathForm().separator),
          ignoring_(!ignorePatterns().empty()) {}

    // False when the watcher stopped it.
    bool run(std::u16string root) {
        guarded([&] { enter(std::move(root)); });
        while (!levels_.empty()) {
            if (stopped_) return false;
            if (watcher_ != nullptr &&
                !watcher_->keepGoing(ImportWatcher::Phase::Walking, filesProcessed_.load(), modelsFound_))
                return false;
            Level& level = levels_.back();
            if (level.next == level.entries.size()) {
                levels_.pop_back();
                continue;
            }
            const DirEntry& entry = level.entries[level.next++];
            // Handling may push a level and move `level`, so it takes its path
            // and type as values, made before it starts.
            guarded([&] {
                // An ignored name is passed over whole: a folder is not entered,
                // a file not counted.
                if (ignoring_ && entry.nameIsText && isIgnoredName(entry.name)) return;
                // A file that is only counted needs no path (most of a library).
                if (entry.nameIsText && entry.type == DirEntry::Type::RegularFile && !kept(entry.name) &&
                    !mayBeTooLong(level.folder, entry.name))
                    return count(watcher_ != nullptr && isModelFile(entry.name));
                std::u16string path = childPath(level.folder, entry.name, separator_);
                // A name without a text form cannot be stored as a path that
                // leads back to it; a folder so named is skipped with all it holds.
                if (!entry.nameIsText) return reportError(u"skipped: name is not valid UTF-8: " + path);
                handle(std::move(path), entry.type);
            });
        }
        return !stopped_;
    }

private:
    // A failure while one entry is handled costs that entry only.
    template <typename Step>
    static void guarded(Step step) {
        try {
            step();
        } catch (const std::exception& error) {
            reportError(std::string("Standard exception: ") + error.what());
        } catch (...) {
            reportError("Unknown exception occurred.");
        }
    }

    // A folder that cannot be listed is reported and skipped: one closed folder
    // must not cost the user every file after it.
    void enter(std::u16string folder) {
        Level level;
        level.folder = std::move(folder);
        std::string errorText;
        // A watcher hears of the walk while one long listing runs too.
        const auto keepListing = [this] {
            stopped_ = !watcher_->keepGoing(ImportWatcher::Phase::Walking, filesProcessed_.load(), modelsFound_);
            return !stopped_;
        };
        if (!platform::listDirectory(level.folder, level.entries, errorText,
                                     watcher_ != nullptr ? std::function<bool()>(keepListing) : nullptr))
            reportError(errorText);
        if (stopped_) return;
        if (!level.entries.empty()) levels_.push_back(std::move(level));
    }

    // The listing's own type answers like a status query for everything but
    // links, so only links (and listings without a type) cost a query.
    void handle(std::u16string path, DirEntry::Type type) {
        // The system refuses a path this long; its status query gives the report.
        if (platform::pathTooLong(path)) return followStatus(std::move(path));
        if (type == DirEntry::Type::Unknown) type = platform::entryTypeOf(path);
        switch (type) {
            case DirEntry::Type::Directory:
                return enter(std::move(path));
            case DirEntry::Type::RegularFile:
                return record(std::move(path));
            case DirEntry::Type::Other:
                return;
            case DirEntry::Type::Link:
            case DirEntry::Type::Unknown:
                return followStatus(std::move(path));
        }
    }

    // Follows a link: a folder behind it is not entered, a file is recorded
    // under the link's own path, a missing target is skipped without a word.
    void followStatus(std::u16string path) {
        const platform::FileStatus status = platform::statusOf(narrow(path));
        if (status.kind == EntryKind::Error) {
            reportError("Error accessing entry: " + status.errorText);
        } else if (status.kind == EntryKind::RegularFile) {
            record(std::move(path));
        }
    }

    bool kept(const std::u16string& name) const { return keep_ == nullptr || keep_(name); }

    // Three UTF-8 bytes at most per unit: far below the system's limit, the
    // path needs no counting.
    static bool mayBeTooLong(const std::u16string& folder, const std::u16string& name) {
        return (folder.size() + 1 + name.size()) * 3 >= 1024;
    }

    void record(std::u16string path) {
        const bool model = watcher_ != nullptr && isModelFile(path);
        if (kept(path)) foundFiles_.push_back(std::move(path));
        count(model);
    }

    void count(bool model) {
        if (model) ++modelsFound_;
        const std::int32_t count = ++filesProcessed_;
        if (count % 500 == 0) console::out("Processed " + std::to_string(count) + " so far");
    }

    std::atomic<std::int32_t>& filesProcessed_;
    std::vector<std::u16string>& foundFiles_;
    ImportWatcher* const watcher_;
    bool (*const keep_)(const std::u16string&);
    std::int32_t modelsFound_ = 0;
    const char16_t separator_;
    const bool ignoring_;  // without patterns no name is matched at all
    std::vector<Level> levels_;
    bool stopped_ = false;  // the watcher said stop during a listing
};

}  // namespace

bool FileIterator::walk(std::u16string topFolder, std::atomic<std::int32_t>& filesProcessed,
                        std::vector<std::u16string>& foundFiles, ImportWatcher* watcher,
                        bool (*keep)(const std::u16string&)) {
    std::u16string root = platform::walkRootOf(topFolder);
    const platform::FileStatus status = platform::statusOf(narrow(root));
    if (status.kind == EntryKind::Error) {
        reportError(status.errorText);
        return true;
    }
    if (status.kind != EntryKind::Directory) return true;
    return Walk(filesProcessed, foundFiles, watcher, keep).run(std::move(root));
}
