// The only place where the program talks to the operating system.
// One implementation per OS (PlatformPosix.cpp, PlatformWindows.cpp); callers never #ifdef.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// ---- Text -------------------------------------------------------------------

// UTF-16 -> UTF-8 of a text that ends at its first null unit (or at its end).
// Unpaired surrogates become U+FFFD. Returns false only when the system
// conversion reports failure.
bool utf16ToUtf8(const std::u16string& text, std::string& out);

// UTF-8 -> UTF-16 of a text that ends at its first zero byte (or at its end).
// Invalid sequences become U+FFFD; a failing system conversion gives "".
std::u16string utf8ToUtf16(const std::string& text);

// ---- Paths ------------------------------------------------------------------

// How the directory walk spells a path: a prefix put in front of the top
// folder and the separator between components.
struct PathForm {
    std::u16string prefix;
    char16_t separator;
};

// POSIX: no prefix, '/'. Windows: the long-path prefix "\\?\" and '\'.
PathForm nativePathForm();

// The top folder of a walk in the walk's form (nativePathForm). POSIX: as
// given. Windows: the long-path form of an absolute path, with every separator
// a '\': "C:/Models" becomes "\\?\C:\Models", a share "\\server\share"
// becomes "\\?\UNC\server\share" (the prefix stops the system from
// reading '/' as a separator, so it is turned first); a path already in the
// long form is kept.
std::u16string walkRootOf(const std::u16string& topFolder);

// Whether the character separates components of a path: on POSIX only '/' (a '\'
// belongs to the name), on Windows '/' and '\'.
bool isPathSeparator(char c);

// Index of the path's last separator, or std::string::npos when it has none.
inline std::size_t lastPathSeparator(const std::string& path) {
    for (std::size_t at = path.size(); at > 0; --at)
        if (isPathSeparator(path[at - 1])) return at - 1;
    return std::string::npos;
}

// Whether the path names its file without a folder to start from: on POSIX it starts
// with '/', on Windows with a separator or a drive letter and ':'.
bool isAbsolutePath(const std::string& path);

// Font family for the window's text that covers Latin and CJK letters alike
// (the toolkit draws a string in one font, without fallback); empty to keep
// the toolkit's default.
std::string interfaceFontFamily();

// Folder that holds the running executable, without a trailing separator.
std::string executableFolder();

// The working folder the process was started in (UTF-8); empty when it cannot be had.
std::string currentFolder();

// ---- File system ------------------------------------------------------------

enum class EntryKind { NotFound, Directory, RegularFile, Other, Error };

struct FileStatus {
    EntryKind kind = EntryKind::NotFound;
    std::string errorText;  // for Error: operation, system message and path
};

// Status of a path (UTF-8), following links. Not-found conditions give NotFound.
FileStatus statusOf(const std::string& path);

// True when something exists at the path (a file, folder or anything else).
bool pathExists(const std::string& path);

// Size in bytes of the file at the path, when it can be read.
std::optional<std::uint64_t> fileSize(const std::string& path);

// Last modification of the file at the path, in local time as "YYYY-MM-DD HH:MM:SS",
// when it can be read.
std::optional<std::string> fileModifiedText(const std::string& path);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// A file opened for reading, or why it was not.
struct ReadableFile {
    OpenFile file;            // null when the path was refused or could not be opened
    bool notRegular = false;  // something is there, but no regular file
    std::string errorText;    // "not a regular file: <path>", or the system's description
};

// Size and last modification (nanoseconds since 1970, UTC) of an open file.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
};
std::optional<FileStamp> stampOf(std::FILE* file);
// The same of a path (UTF-8, links followed) in one status query; nothing
// when it cannot be had or is no regular file.
std::optional<FileStamp> stampOfPath(const std::string& path);

// Reads up to size bytes at offset without moving the file's position, so
// several threads may share nothing but the call; the count read (short at
// the end of the file, or after a failure).
std::size_t readAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t size);

// Opens the path (UTF-8, links followed) for binary reading when it is a regular
// file. A FIFO, a device or a folder is refused without waiting on it or reading
// from it.
ReadableFile openRegularFile(const std::string& path);
// The same for a path that a status query just showed to be a regular file
// (stampOfPath): the query is not made again, so reading many small files
// costs little more than their bytes. What was opened is still checked.
ReadableFile openCheckedRegularFile(const std::string& path);

// The bytes as a file open for binary reading; they must outlive it. Null for
// no bytes, or when the system cannot. How an archive member in memory is read
// by the readers of files.
OpenFile openBytes(const std::string& bytes);

// One entry of a folder listing. `type` comes from the listing itself where
// the system provides it (no extra status query) and the folder can be
// searched (otherwise Unknown); links are reported as links so the caller can
// decide whether to follow them.
struct DirEntry {
    // The name as text. When the system's name has no exact text form
    // (nameIsText false: on POSIX bytes that are not UTF-8, on Windows unpaired
    // surrogates), `name` does not lead back to the entry and only shows it, each
    // offending byte as \xHH (Windows: each unit as \uHHHH).
    std::u16string name;
    bool nameIsText = true;
    enum class Type { Directory, RegularFile, Link, Other, Unknown } type = Type::Unknown;
};

// Lists one folder ("." and ".." left out). On failure returns false and sets
// errorText to a description naming the operation, the system message and the path;
// entries listed before the failure stay in entries.
// A folder on a slow share can take long to list: keepListing, if given, is
// asked every kListingStride entries whether to go on; false stops the listing
// there (true is returned, with what was listed so far).
constexpr std::size_t kListingStride = 128;
bool listDirectory(const std::u16string& folder, std::vector<DirEntry>& entries, std::string& errorText,
                   const std::function<bool()>& keepListing = nullptr);

// The entry's own type, links not followed: for listings that gave Unknown.
// Unknown when the query fails.
DirEntry::Type entryTypeOf(const std::u16string& path);

// True when the path is longer than the system accepts (POSIX: PATH_MAX bytes
// of UTF-8 with the terminator; Windows long-path form: 32767 UTF-16 units).
bool pathTooLong(const std::u16string& path);

// ---- Shell, process, console ------------------------------------------------

// Shows a folder in the system's file manager. The folder is handed over as
// one argument, never through a shell. Returns false (with errorText) when the
// file manager could not be started.
bool openFolder(const std::u16string& folder, std::string& errorText);

// Working set (resident set) of this process in bytes, when available.
std::optional<std::uint64_t> workingSetBytes();

// Hands memory the heap holds free back to the system, so a large read that is over
// does not keep the process big.
void releaseFreedMemory();

enum class Stream { Out, Err };

// Writes a line that carries wide text: on POSIX as UTF-8, on Windows through
// the wide console stream. Ends with a line end and flushes.
void writeWideLine(Stream stream, const std::u16string& line);

}  // namespace platform

// ---- Pasted text ------------------------------------------------------------

namespace platform {

// What limitPastedText did with one event of the window system.
struct PasteLimit {
    bool cut = false;
    std::uint64_t offeredBytes = 0;  // the text the other program handed over
    std::uint64_t keptBytes = 0;     // the part the toolkit receives
};

// Sees one native event before the toolkit handles it (X11: an XEvent). When
// it answers a paste request, text longer than maxBytes is cut to its first
// maxBytes bytes, never inside a UTF-8 sequence; text that arrives in pieces
// (the INCR transfer) is received here whole, so the toolkit only ever reads
// one bounded piece. Any other event is left alone. Windows: the toolkit reads
// the clipboard itself, nothing passes here.
PasteLimit limitPastedText(const void* nativeEvent, std::size_t maxBytes);

}  // namespace platform

// ---- Starting programs ------------------------------------------------------

namespace platform {

// Starts the program arguments[0] (looked up on the search path) with exactly
// these arguments, UTF-8, never through a shell, and does not wait for it.
// Returns false (with errorText) when there is no argument or the program
// cannot be started.
bool startProgram(const std::vector<std::string>& arguments, std::string& errorText);

// The arguments the process was started with, UTF-8. POSIX: argv as given;
// Windows: the wide command line as CommandLineToArgvW splits it, since argv
// there holds the ANSI code page's rendering, which loses other names.
std::vector<std::string> programArguments(int argc, char** argv);

// Opens a file (UTF-16 path) in the desktop's default application for its type:
// POSIX xdg-open with the path as its one argument, Windows the shell's "open".
bool openFile(const std::u16string& path, std::string& errorText);

// How the desktop's opener ended.
struct OpenerResult {
    bool opened = true;
    bool noApplication = false;  // the desktop has no program for the path's type
    std::string reason;          // for a failure, in plain words
};
using OpenerDone = std::function<void(const OpenerResult& result)>;

// As openFolder and openFile, and `done` gets the opener's result once it is known,
// without the caller waiting for it: POSIX when xdg-open ends (on another thread;
// its exit statuses 1 to 4 are failures, 3 that no program is set up), Windows the
// shell's answer. False (with errorText, `done` not called) when the opener cannot
// be started.
bool openFolderReporting(const std::u16string& folder, OpenerDone done, std::string& errorText);
bool openFileReporting(const std::u16string& path, OpenerDone done, std::string& errorText);

}  // namespace platform

// ---- Private files (the thumbnail cache) ------------------------------------

namespace platform {

// The environment variable's value; nullopt when it is not set.
std::optional<std::string> environmentVariable(const std::string& name);

// The user's home folder (POSIX: $HOME, else the password database; Windows:
// the user profile), without a trailing separator; empty when unknown.
std::string homeFolder();

// The folder where the program started from the menu keeps the user's
// catalogues, config.ini and diagnostic files. POSIX: $XDG_DATA_HOME/dravenmoss
// when that is absolute, else ~/.local/share/dravenmoss; Windows:
// %APPDATA%\Dravenmoss.
std::string userDataFolder();

// Makes the folder the process's working folder. False with errorText when it cannot.
bool changeCurrentFolder(const std::string& path, std::string& errorText);

// The folder of the thumbnails the file list shows. POSIX: the desktop's shared
// cache, $XDG_CACHE_HOME/thumbnails when that is absolute, else ~/.cache/thumbnails.
// Windows (which has no shared one): the program's own cache,
// %LOCALAPPDATA%\Dravenmoss\thumbnails.
std::string thumbnailCacheFolder();

// Modification time of the file at the path in whole seconds since 1970 (links
// followed), when it can be read.
std::optional<std::int64_t> modifiedSeconds(const std::string& path);

// Makes the folder and any missing parent, each made readable by the user only
// (POSIX mode 0700); folders already there are left as they are. False with
// errorText when one cannot be made.
bool makePrivateFolders(const std::string& path, std::string& errorText);

// Creates a new file for binary writing, readable by the user only (POSIX mode
// 0600); fails when something is already at the path. Null with errorText on failure.
OpenFile createPrivateFile(const std::string& path, std::string& errorText);

// Renames a file onto `to`, replacing what is there in one step. False with errorText.
bool replaceFile(const std::string& from, const std::string& to, std::string& errorText);

// Removes the file when it is there; says nothing when it cannot.
void removeFile(const std::string& path);

// A new folder of the user's own (POSIX mode 0700) in the system's temporary
// folder, its name starting with prefix and made unique there; "" with
// errorText when none can be made.
std::string makePrivateTempFolder(const std::string& prefix, std::string& errorText);

// Removes the folder and everything in it; says nothing when it cannot.
void removeTree(const std::string& path);
// What is at a path that another program named for a file to write.
enum class WriteTarget { Missing, RegularFile, Refused };

// Opens an existing regular file to write it anew in place (emptied; the same
// file, so a program that holds it open reads what is written), never following a
// link and never waiting on or writing into a FIFO or a device. Null with
// errorText when the path is missing (`target` Missing) or is something else
// (`target` Refused: a link, a FIFO, a device, a folder, a file with other names).
OpenFile rewriteRegularFile(const std::string& path, WriteTarget& target, std::string& errorText);

// Renames a file onto `to` only while nothing is there, so no link, FIFO or device
// is ever replaced. False with errorText; `taken` says something was there.
bool moveFileIfFree(const std::string& from, const std::string& to, bool& taken, std::string& errorText);

// Whether the path is a folder of the user's own: a folder itself (not a link),
// owned by the user and writable by no one else (Windows: a folder that is no
// reparse point). False with why ("... : <path>").
bool isPrivateFolder(const std::string& path, std::string& why);

// A number that tells this process apart from others running at the same time.
unsigned long processId();

// Lowers the calling thread's scheduling priority (and that of the threads it
// starts) below the rest of the program's: for background work that must not
// take the processor from the window's thread.
void lowerThreadPriority();

// True when the standard error stream goes to a terminal, where a progress
// line may be redrawn in place; false when it is piped or redirected.
bool errorStreamIsTerminal();

// While catching, an interrupt from the terminal (Ctrl-C) only sets the flag
// that interrupted() reads, so a long task can stop cleanly; catching off
// restores the default (the process ends) and clears the flag.
void catchInterrupt(bool catching);
bool interrupted();

}  // namespace platform
