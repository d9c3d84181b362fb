#include "core/ArchiveLocation.h"

#include "core/PathParts.h"
#include "platform/Platform.h"

std::optional<std::size_t> regularFilePrefixLength(const std::string& path) {
    std::string_view at = path;
    for (;;) {
        const platform::FileStatus status = platform::statusOf(std::string(at));
        if (status.kind == platform::EntryKind::RegularFile) return at.size();
        // A folder, or what cannot be looked at, ends the climb: members live in files.
        if (status.kind != platform::EntryKind::NotFound) return std::nullopt;
        const std::string_view folder = folderOfPath(at);
        if (folder.empty() || folder.size() >= at.size()) return std::nullopt;
        at = folder;
    }
}
