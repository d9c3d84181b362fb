/*
 * Replaces archives in a list of found files by the model files inside them. expandArchives passes
 * other paths through in order and hands each archive to archiveMemberLocations, which checks the
 * whole archive before reading its entries. A member is written as the archive's path, a separator
 * and its own name. Skipped archives and members are reported on the console and do not stop the
 * run; only the watcher does.
 */
#include "scan/ArchiveMembers.h"

#include <utility>

#include "catalogue/ModelExtensions.h"
#include "core/ArchiveReader.h"
#include "core/Console.h"
#include "core/TextConversion.h"
#include "scan/ImportWatcher.h"
#include "viewer/ZipGuard.h"

namespace {

void reportSkipped(const std::string& why, const std::string& archive, const std::string& member = "") {
    console::err("skipped: " + why + ": " + archive + (member.empty() ? "" : ": " + member));
}

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// Refuses names that could leave the folder they are unpacked into: absolute ones, drive prefixes
// and parent steps.
bool isUnsafeMemberName(const std::string& name, bool absolute) {
    if (absolute || name.empty() || name.front() == '\\') return true;
    if (name.size() >= 2 && isAsciiLetter(name[0]) && name[1] == ':') return true;
    // Both separators count: a name is unpacked on Windows too.
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        // Compares whole parts, so a/../b is refused while a..b passes.
        if (name.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::u16string> archiveMemberLocations(const std::u16string& archive, const platform::PathForm& form) {
    std::vector<std::u16string> locations;
    const std::string archivePath = wideToUtf8(archive);
    // The guard reads the central directory as the sizes it declares: a bomb,
    // or a name the reader would cut short, refuses the archive whole.
    const std::string problem = zipArchiveProblem(archivePath, "ZIP archive");
    if (!problem.empty()) {
        reportSkipped(problem, archivePath);
        return locations;
    }
    ArchiveReader reader(archivePath, true);
    ArchiveReader::Entry entry;
    while (reader.nextEntry(entry)) {
        if (!entry.regular && !entry.link) continue;  // folders
        const bool model = isModelFile(utf8ToWide(entry.name));
        // Tested before the model check, so an unsafe name is reported whatever its type; other
        // members that are not models are dropped silently.
        if (isUnsafeMemberName(entry.name, entry.absolute)) {
            reportSkipped("unsafe name in archive", archivePath, entry.name);
        } else if (!model) {
            continue;
        } else if (entry.link) {
            reportSkipped("link in archive", archivePath, entry.name);
        } else if (entry.encrypted) {
            reportSkipped("encrypted member in archive", archivePath, entry.name);
        } else if (entry.size && *entry.size > kZipUnpackedLimit) {
            reportSkipped("member too large in archive (" + std::to_string(*entry.size) + " bytes)", archivePath,
                          entry.name);
        } else {
            std::u16string location = archive;
            location += form.separator;
            // Archive names use forward slashes: parts/a.stl in C:\x.zip becomes
            // C:\x.zip\parts\a.stl when the separator is a backslash.
            for (const char16_t c : utf8ToWide(entry.name)) location += c == u'/' ? form.separator : c;
            locations.push_back(std::move(location));
        }
    }
    if (!reader.ok()) {
        // Half a directory is no directory: nothing of the archive is kept.
        reportSkipped("damaged archive (" + reader.error() + ")", archivePath);
        locations.clear();
    }
    return locations;
}

// False means the watcher stopped the run. The list must not be used then, since paths before that
// point may have been moved out of it.
bool expandArchives(std::vector<std::u16string>& foundFiles, const platform::PathForm& form, ImportWatcher* watcher,
                    std::int32_t filesSeen) {
    if (archiveKinds().empty()) return true;
    std::vector<std::u16string> expanded;
    expanded.reserve(foundFiles.size());
    for (std::u16string& path : foundFiles) {
        if (!isArchiveFile(path)) {
            expanded.push_back(std::move(path));
            continue;
        }
        if (watcher != nullptr &&
            !watcher->keepGoing(ImportWatcher::Phase::Walking, filesSeen, static_cast<std::int32_t>(expanded.size())))
            return false;
        for (std::u16string& location : archiveMemberLocations(path, form)) expanded.push_back(std::move(location));
    }
    foundFiles = std::move(expanded);
    return true;
}
