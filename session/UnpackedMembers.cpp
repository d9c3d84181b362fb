/*
 * Turns a catalogued location into a path another program can open, unpacking archive members on
 * the way. The archive is checked first, then read once from start to end, and the wanted entries
 * are written below a numbered folder of their own. The run's folder and the counter live in one
 * static object, whose destructor removes the whole tree at a normal exit.
 */
#include "session/UnpackedMembers.h"

#include "core/ArchiveReader.h"
#include "core/PathParts.h"
#include "platform/Platform.h"
#include "scan/ArchiveMembers.h"
#include "viewer/ArchiveMember.h"
#include "viewer/BinaryStl.h"
#include "viewer/ZipGuard.h"

namespace {

// Removed when the program ends, with all it holds.
struct RunFolder {
    std::string path;
    unsigned opened = 0;
    ~RunFolder() {
        if (!path.empty()) platform::removeTree(path);
    }
};

RunFolder& runFolder() {
    // Built at the first call and destroyed by a return from main or by std::exit; a crash or
    // abort skips the destructor and leaves the folder on disk.
    static RunFolder folder;
    return folder;
}

// The member's folder inside the archive with its '/', or "" at the top.
std::string memberFolder(const std::string& member) {
    // "model/ship.obj" gives "model/". The kept slash stops a later prefix test from also matching
    // "models/x.png".
    const std::size_t slash = member.rfind('/');
    return slash == std::string::npos ? "" : member.substr(0, slash + 1);
}

// Writes the reader's current entry to path; false with errorText.
bool unpackEntry(ArchiveReader& reader, const std::string& path, std::string& errorText) {
    const std::size_t folderEnd = platform::lastPathSeparator(path);
    if (!platform::makePrivateFolders(path.substr(0, folderEnd), errorText)) return false;
    platform::OpenFile file = platform::createPrivateFile(path, errorText);
    if (!file) return false;
    bool written = true;
    const bool read = reader.readEntry(
        [&](const char* data, std::size_t size) {
            written = std::fwrite(data, 1, size, file.get()) == size;
            return written;
        },
        kZipUnpackedLimit);
    if (!read) errorText = reader.error();
    if (read && !written) errorText = "cannot write " + path;
    // fclose writes out what is still buffered, so a full disk may show only here. release() gives
    // up ownership first, so the file is not closed twice, and an earlier error keeps its own
    // text.
    if (std::fclose(file.release()) != 0 && read && written) errorText = "cannot write " + path;
    // Success is judged by the text alone, so errorText must be empty on entry; pathForProgram
    // sees to that with its check of the archive.
    return errorText.empty();
}

}  // namespace

const std::string& unpackedMembersFolder() {
    return runFolder().path;
}

std::optional<std::string> pathForProgram(const std::string& location, std::string& errorText) {
    const std::optional<ArchiveMemberPath> where = archiveMemberOf(location);
    if (!where) return location;
    errorText = zipArchiveProblem(where->archive, "ZIP archive");
    if (!errorText.empty()) return std::nullopt;
    RunFolder& run = runFolder();
    if (run.path.empty()) run.path = platform::makePrivateTempFolder("dravenmoss-members-", errorText);
    if (run.path.empty()) return std::nullopt;

    // <run>/<n>/<archive name without extension>/<member path>: one folder per
    // open, so a second open never meets the first one's files.
    std::string archiveName(nameOfPath(where->archive));
    // "Benchy.zip" becomes "Benchy"; a name whose only dot comes first, such as ".zip", stays
    // whole.
    const std::size_t dot = archiveName.rfind('.');
    if (dot != std::string::npos && dot > 0) archiveName.resize(dot);
    const char separator = static_cast<char>(platform::nativePathForm().separator);
    const std::string top = run.path + separator + std::to_string(++run.opened) + separator + archiveName;
    // An OBJ takes along what lies in and below its own folder in the archive.
    const bool takeCompanions = hasExtension(where->member, ".obj");
    // For an OBJ at the archive's top this is "", which is a prefix of every name, so the whole
    // archive is taken along.
    const std::string folder = memberFolder(where->member);

    std::string unpacked;
    ArchiveReader reader(where->archive, true);
    ArchiveReader::Entry entry;
    while (reader.nextEntry(entry)) {
        const bool wanted =
            entry.name == where->member || (takeCompanions && entry.name.compare(0, folder.size(), folder) == 0);
        if (!wanted) continue;
        const char* refused = !entry.regular                                   ? "is no regular file"
                              : entry.encrypted                                ? "is behind a password"
                              : isUnsafeMemberName(entry.name, entry.absolute) ? "has an unsafe name"
                                                                               : nullptr;
        // The requested member fails the call when refused, while a companion is only skipped. A
        // companion that is accepted but cannot be written does fail the call.
        if (refused != nullptr) {
            if (entry.name != where->member) continue;  // a companion is left out
            errorText = where->member + " in " + where->archive + " " + refused;
            return std::nullopt;
        }
        std::string path = top;
        for (const char c : separator + entry.name) path += c == '/' ? separator : c;
        if (!unpackEntry(reader, path, errorText)) return std::nullopt;
        // The loop goes on after the member is found, since its companions may come later in the
        // archive.
        if (entry.name == where->member) unpacked = path;
    }
    // nextEntry() also ends the loop on damage, so the reader is asked before a missing member is
    // reported.
    if (!reader.ok()) {
        errorText = "damaged archive " + where->archive + ": " + reader.error();
        return std::nullopt;
    }
    if (unpacked.empty()) {
        errorText = "no member " + where->member + " in " + where->archive;
        return std::nullopt;
    }
    return unpacked;
}
