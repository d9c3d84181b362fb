// POSIX side of the platform layer (Linux: /proc for the executable and memory).
#include "platform/Platform.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void appendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<char16_t>(cp));
    } else {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    }
}

// One step of UTF-8 decoding: the code point at a position and the bytes it
// takes, or, where the bytes are not UTF-8, valid false and the length of the
// broken part that one U+FFFD stands for (up to the first byte that cannot
// continue it: the usual maximal-subpart rule).
struct Utf8Step {
    char32_t codePoint = 0;
    std::size_t length = 1;
    bool valid = false;
};

Utf8Step decodeUtf8At(const unsigned char* bytes, std::size_t n, std::size_t i) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) return {lead, 1, true};
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        minimum = 0x10000;
    }
    if (length == 0) return {};  // stray continuation byte or impossible lead byte
    std::size_t taken = 1;
    for (; taken < length; ++taken) {
        if (i + taken >= n || (bytes[i + taken] & 0xC0) != 0x80) return {0, taken, false};
        const unsigned char next = bytes[i + taken];
        if (taken == 1 && ((lead == 0xE0 && next < 0xA0) || (lead == 0xED && next > 0x9F) ||
                           (lead == 0xF0 && next < 0x90) || (lead == 0xF4 && next > 0x8F)))
            return {0, taken, false};
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum) return {0, taken, false};
    return {cp, length, true};
}

// A file name as UTF-16, and whether that is the name itself: bytes that are
// not UTF-8 have no such form, and then the text shows each of them as \xHH.
std::u16string nameText(const char* name, bool& exact) {
    static const char hexDigits[] = "0123456789abcdef";
    const auto* bytes = reinterpret_cast<const unsigned char*>(name);
    const std::size_t n = std::strlen(name);
    std::u16string text;
    text.reserve(n);
    exact = true;
    for (std::size_t i = 0; i < n;) {
        // Most names are ASCII: a walk converts every one of them.
        if (bytes[i] < 0x80) {
            text.push_back(static_cast<char16_t>(bytes[i++]));
            continue;
        }
        const Utf8Step step = decodeUtf8At(bytes, n, i);
        if (step.valid) {
            appendUtf16(text, step.codePoint);
        } else {
            exact = false;
            for (std::size_t b = i; b < i + step.length; ++b)
                text += {u'\\', u'x', static_cast<char16_t>(hexDigits[bytes[b] >> 4]),
                         static_cast<char16_t>(hexDigits[bytes[b] & 0xF])};
        }
        i += step.length;
    }
    return text;
}

// The description std::filesystem gives its errors: operation, message, path.
std::string describeError(const char* operation, const std::string& path, int error) {
    return std::filesystem::filesystem_error(operation, std::filesystem::path(path),
                                             std::error_code(error, std::generic_category()))
        .what();
}

DirEntry::Type listedType(unsigned char type) {
    switch (type) {
        case DT_DIR:
            return DirEntry::Type::Directory;
        case DT_REG:
            return DirEntry::Type::RegularFile;
        case DT_LNK:
            return DirEntry::Type::Link;
        case DT_UNKNOWN:
            return DirEntry::Type::Unknown;
        default:
            return DirEntry::Type::Other;
    }
}

bool canReachEntry(DIR* folder, const char* name) {
    struct stat info {};
    return ::fstatat(::dirfd(folder), name, &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != EACCES;
}

}  // namespace

bool utf16ToUtf8(const std::u16string& text, std::string& out) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t unit = text[i];
        if (unit == 0) break;
        if (unit < 0x80) {
            out.push_back(static_cast<char>(unit));
        } else if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                char32_t low = text[++i];
                appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
            } else {
                appendUtf8(out, kReplacement);
            }
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return true;
}

std::u16string utf8ToUtf16(const std::string& text) {
    std::u16string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size() && bytes[i] != 0;) {
        if (bytes[i] < 0x80) {
            out.push_back(static_cast<char16_t>(bytes[i++]));
            continue;
        }
        const Utf8Step step = decodeUtf8At(bytes, text.size(), i);
        appendUtf16(out, step.valid ? step.codePoint : kReplacement);
        i += step.length;
    }
    return out;
}

PathForm nativePathForm() {
    return PathForm{u"", u'/'};
}

std::u16string walkRootOf(const std::u16string& topFolder) {
    return topFolder;
}

bool isPathSeparator(char c) {
    return c == '/';
}

bool isAbsolutePath(const std::string& path) {
    return !path.empty() && path[0] == '/';
}

std::string interfaceFontFamily() {
    // Installed by the set-up script; fontconfig picks the nearest font without it.
    return "WenQuanYi Micro Hei";
}

std::string currentFolder() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) == nullptr ? std::string() : std::string(buffer);
}

std::string executableFolder() {
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return ".";
    std::string path(buffer, static_cast<std::size_t>(length));
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return path;
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

FileStatus statusOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return {EntryKind::NotFound, {}};
        return {EntryKind::Error, describeError("status", path, errno)};
    }
    if (S_ISDIR(info.st_mode)) return {EntryKind::Directory, {}};
    if (S_ISREG(info.st_mode)) return {EntryKind::RegularFile, {}};
    return {EntryKind::Other, {}};
}

bool pathExists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

std::optional<std::uint64_t> fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::string> fileModifiedText(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    std::tm local{};
    if (::localtime_r(&info.st_mtime, &local) == nullptr) return std::nullopt;
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return std::nullopt;
    return std::string(text);
}

std::optional<FileStamp> stampOf(std::FILE* file) {
    struct stat info {};
    if (::fstat(::fileno(file), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::size_t readAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(::fileno(file), static_cast<char*>(buffer) + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::optional<FileStamp> stampOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return FileStamp{static_cast<std::uint64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

ReadableFile openCheckedRegularFile(const std::string& path) {
    ReadableFile result;
    // Not blocking on a FIFO put there since the query; a regular file reads
    // the same either way, so the flag stays.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.errorText = describeError("cannot open file", path, errno);
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        result.notRegular = true;
        result.errorText = "not a regular file: " + path;
        return result;
    }
    result.file.reset(::fdopen(fd, "rb"));
    if (!result.file) {
        result.errorText = describeError("cannot open file", path, errno);
        ::close(fd);
    }
    return result;
}

ReadableFile openRegularFile(const std::string& path) {
    ReadableFile result;
    const auto refuse = [&] {
        result.notRegular = true;
        result.errorText = "not a regular file: " + path;
        return std::move(result);
    };
    // The status comes first so a device is not even opened (opening some has
    // effects); the open does not wait for a FIFO's writer, and the open file's
    // own status settles what was opened, should the path have changed between.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) return refuse();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        result.errorText = describeError("cannot open file", path, errno);
        return result;
    }
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return refuse();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    result.file.reset(::fdopen(fd, "rb"));
    if (!result.file) {
        result.errorText = describeError("cannot open file", path, errno);
        ::close(fd);
    }
    return result;
}

OpenFile openBytes(const std::string& bytes) {
    if (bytes.empty()) return OpenFile();
    // Opened for reading only: the buffer is never written through.
    return OpenFile(::fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb"));
}

bool listDirectory(const std::u16string& folder, std::vector<DirEntry>& entries, std::string& errorText,
                   const std::function<bool()>& keepListing) {
    std::string path;
    utf16ToUtf8(folder, path);
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        errorText = describeError("directory iterator cannot open directory", path, errno);
        return false;
    }
    // Read permission alone lists a folder, but without search permission
    // nothing in it can be reached: then the listed types are not trusted and
    // each entry is left to a status query, which says why it fails. One entry
    // answers for all, as the permission is the folder's.
    std::optional<bool> searchable;
    errno = 0;
    while (dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        DirEntry item;
        item.name = nameText(name, item.nameIsText);
        if (!searchable) searchable = canReachEntry(dir, name);
        item.type = *searchable ? listedType(entry->d_type) : DirEntry::Type::Unknown;
        entries.push_back(std::move(item));
        if (keepListing && entries.size() % kListingStride == 0 && !keepListing()) {
            ::closedir(dir);
            return true;
        }
        errno = 0;
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) {
        errorText = describeError("directory iterator cannot advance", path, readError);
        return false;
    }
    return true;
}

DirEntry::Type entryTypeOf(const std::u16string& path) {
    std::string narrow;
    utf16ToUtf8(path, narrow);
    struct stat info {};
    if (::lstat(narrow.c_str(), &info) != 0) return DirEntry::Type::Unknown;
    if (S_ISLNK(info.st_mode)) return DirEntry::Type::Link;
    if (S_ISDIR(info.st_mode)) return DirEntry::Type::Directory;
    if (S_ISREG(info.st_mode)) return DirEntry::Type::RegularFile;
    return DirEntry::Type::Other;
}

bool pathTooLong(const std::u16string& path) {
    // A UTF-16 unit never takes more than 3 bytes of UTF-8 (a pair takes 4 for
    // 2 units), so the usual short path needs no counting.
    if (path.size() * 3 < PATH_MAX) return false;
    std::size_t bytes = 0;
    for (const char16_t unit : path) {
        if (unit < 0x80)
            bytes += 1;
        else if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
            bytes += 2;
        else
            bytes += 3;
    }
    return bytes >= PATH_MAX;
}

namespace {

// xdg-open's exit statuses: 1 wrong arguments, 2 the path is not there, 3 no
// program for it (or a tool it needs is missing), 4 the program failed.
OpenerResult openerResultOf(int status) {
    OpenerResult result;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return result;
    result.opened = false;
    if (!WIFEXITED(status)) {
        result.reason = "xdg-open was ended by signal " + std::to_string(WTERMSIG(status));
        return result;
    }
    switch (WEXITSTATUS(status)) {
        case 1:
            result.reason = "xdg-open was given wrong arguments";
            break;
        case 2:
            result.reason = "xdg-open did not find it";
            break;
        case 3:
            result.noApplication = true;
            result.reason = "no program is set up for it";
            break;
        case 4:
            result.reason = "the program xdg-open started failed";
            break;
        default:
            result.reason = "xdg-open ended with status " + std::to_string(WEXITSTATUS(status));
    }
    return result;
}

// Starts xdg-open with the path as its one argument; the posix_spawnp error, or 0.
int startOpener(const std::u16string& target, OpenerDone done) {
    std::string path;
    utf16ToUtf8(target, path);
    std::string program = "xdg-open";
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t child = 0;
    const int result = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv, environ);
    if (result != 0) return result;
    // Reap the child when it ends, without blocking the window.
    std::thread([child, done = std::move(done)] {
        int status = 0;
        if (::waitpid(child, &status, 0) == child && done) done(openerResultOf(status));
    }).detach();
    return 0;
}

}  // namespace

bool openFolder(const std::u16string& folder, std::string& errorText) {
    return openFolderReporting(folder, nullptr, errorText);
}

bool openFolderReporting(const std::u16string& folder, OpenerDone done, std::string& errorText) {
    const int result = startOpener(folder, std::move(done));
    if (result == 0) return true;
    std::string path;
    utf16ToUtf8(folder, path);
    errorText = describeError("cannot start xdg-open", path, result);
    return false;
}

std::optional<std::uint64_t> workingSetBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return std::nullopt;
    unsigned long long size = 0, resident = 0;
    const int read = std::fscanf(statm, "%llu %llu", &size, &resident);
    std::fclose(statm);
    if (read != 2) return std::nullopt;
    return static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

void releaseFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void writeWideLine(Stream stream, const std::u16string& line) {
    std::string text;
    utf16ToUtf8(line, text);
    std::ostream& out = stream == Stream::Out ? std::cout : std::cerr;
    out << text << std::endl;
}

}  // namespace platform

// ---- Pasted text (X11) ------------------------------------------------------
// The X11 headers define macros such as None, Status and Bool; they come after
// everything above so that only this block sees them.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace platform {
namespace {

// How long the other program may take to send the next piece of a paste.
constexpr std::chrono::seconds kPieceWait{3};

struct XFreeDeleter {
    void operator()(unsigned char* data) const {
        if (data != nullptr) XFree(data);
    }
};

// One read of a window property.
struct Property {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long bytesAfter = 0;  // what is left beyond the part read
    std::unique_ptr<unsigned char, XFreeDeleter> data;
};

// Reads up to `longs` 32-bit units of the property from its start; with
// `remove`, the property is deleted once it has been read to its end.
bool readProperty(Display* display, Window window, Atom property, long longs, bool remove, Property& out) {
    unsigned char* data = nullptr;
    const int result = XGetWindowProperty(display, window, property, 0, longs, remove ? True : False, AnyPropertyType,
                                          &out.type, &out.format, &out.items, &out.bytesAfter, &data);
    out.data.reset(data);
    return result == Success;
}

// The length of the longest start of `text` within maxBytes that does not end
// inside a UTF-8 sequence (at most three bytes are given back, for text that
// is no UTF-8).
std::size_t cutPoint(const unsigned char* text, std::size_t size, std::size_t maxBytes) {
    if (size <= maxBytes) return size;
    std::size_t cut = maxBytes;
    while (cut > 0 && maxBytes - cut < 3 && (text[cut] & 0xC0) == 0x80) --cut;
    return cut;
}

struct PropertyOf {
    Window window;
    Atom property;
};

Bool isNewValue(Display*, XEvent* event, XPointer arg) {
    const auto* wanted = reinterpret_cast<const PropertyOf*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == wanted->window &&
           event->xproperty.atom == wanted->property && event->xproperty.state == PropertyNewValue;
}

// Waits until the owner has stored the next piece, taking only that event
// from the queue; false when it did not come in time.
bool waitForPiece(Display* display, PropertyOf wanted) {
    const auto deadline = std::chrono::steady_clock::now() + kPieceWait;
    XEvent event;
    while (!XCheckIfEvent(display, &event, isNewValue, reinterpret_cast<XPointer>(&wanted))) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        ::poll(&connection, 1, static_cast<int>(left.count()));
    }
    return true;
}

// The INCR transfer: deleting the property asks the owner for the next piece,
// an empty piece ends it. Keeps the first keepBytes bytes and counts the rest.
// FLTK 1.3's own reader of it trusts the size announced at the start: xclip
// announces none, FLTK reads a size from uninitialised memory and copies the
// pieces into a buffer that realloc did not give it.
void receivePieces(Display* display, PropertyOf from, std::size_t keepBytes, std::string& kept, Atom& type,
                   std::uint64_t& total) {
    XDeleteProperty(display, from.window, from.property);
    while (waitForPiece(display, from)) {
        Property piece;
        if (!readProperty(display, from.window, from.property, 0x1FFFFFFF, true, piece)) return;
        if (piece.items == 0) return;
        if (piece.format != 8) continue;  // no text
        type = piece.type;
        total += piece.items;
        if (kept.size() < keepBytes)
            kept.append(reinterpret_cast<const char*>(piece.data.get()),
                        std::min<std::size_t>(piece.items, keepBytes - kept.size()));
    }
}

void storeText(Display* display, PropertyOf to, Atom type, const unsigned char* text, std::size_t size) {
    XChangeProperty(display, to.window, to.property, type, 8, PropModeReplace, text, static_cast<int>(size));
}

}  // namespace

PasteLimit limitPastedText(const void* nativeEvent, std::size_t maxBytes) {
    const auto& event = *static_cast<const XEvent*>(nativeEvent);
    if (event.type != SelectionNotify || event.xselection.property == None) return {};
    Display* display = event.xselection.display;
    const PropertyOf answer{event.xselection.requestor, event.xselection.property};
    Property head;
    if (!readProperty(display, answer.window, answer.property, 0, false, head)) return {};

    if (head.type == XInternAtom(display, "INCR", False)) {
        std::string kept;
        Atom type = event.xselection.target;
        std::uint64_t total = 0;
        // One byte beyond the bound shows whether the cut falls inside a character.
        receivePieces(display, answer, maxBytes + 1, kept, type, total);
        const auto* text = reinterpret_cast<const unsigned char*>(kept.data());
        const std::size_t keep = cutPoint(text, kept.size(), maxBytes);
        storeText(display, answer, type, text, keep);
        return {keep < total, total, keep};
    }
    if (head.format != 8 || head.bytesAfter <= maxBytes) return {};
    Property start;
    if (!readProperty(display, answer.window, answer.property, static_cast<long>(maxBytes / 4 + 1), false, start))
        return {};
    const std::size_t keep = cutPoint(start.data.get(), start.items, maxBytes);
    storeText(display, answer, head.type, start.data.get(), keep);
    return {true, head.bytesAfter, keep};
}

}  // namespace platform

// ---- Starting programs ------------------------------------------------------

namespace platform {

bool startProgram(const std::vector<std::string>& arguments, std::string& errorText) {
    if (arguments.empty() || arguments.front().empty()) {
        errorText = "empty command";
        return false;
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawnp reports a program that cannot be executed as its result.
    const int result = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (result != 0) {
        errorText = describeError("cannot start program", arguments.front(), result);
        return false;
    }
    std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    return true;
}

std::vector<std::string> programArguments(int argc, char** argv) {
    return std::vector<std::string>(argv, argv + argc);
}

bool openFile(const std::u16string& path, std::string& errorText) {
    return openFileReporting(path, nullptr, errorText);
}

bool openFileReporting(const std::u16string& path, OpenerDone done, std::string& errorText) {
    const int result = startOpener(path, std::move(done));
    if (result == 0) return true;
    errorText = describeError("cannot start program", "xdg-open", result);
    return false;
}

}  // namespace platform

// ---- Private files ----------------------------------------------------------

#include <pwd.h>

#include <cstdlib>

namespace platform {

std::optional<std::string> environmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    const passwd* entry = ::getpwuid(::getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

std::string userDataFolder() {
    const std::optional<std::string> data = environmentVariable("XDG_DATA_HOME");
    const std::string base = data && isAbsolutePath(*data) ? *data : homeFolder() + "/.local/share";
    return base + "/dravenmoss";
}

bool changeCurrentFolder(const std::string& path, std::string& errorText) {
    if (::chdir(path.c_str()) == 0) return true;
    errorText = describeError("cannot enter folder", path, errno);
    return false;
}

std::string thumbnailCacheFolder() {
    const std::optional<std::string> cache = environmentVariable("XDG_CACHE_HOME");
    const std::string base = cache && isAbsolutePath(*cache) ? *cache : homeFolder() + "/.cache";
    return base + "/thumbnails";
}

std::optional<std::int64_t> modifiedSeconds(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_mtime);
}

std::string makePrivateTempFolder(const std::string& prefix, std::string& errorText) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp makes a fresh folder of mode 0700: nothing another user made first is taken.
    if (::mkdtemp(pattern.data()) == nullptr) {
        errorText = describeError("mkdtemp", pattern, errno);
        return "";
    }
    return pattern;
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool makePrivateFolders(const std::string& path, std::string& errorText) {
    if (path.empty()) return true;
    std::size_t at = 1;
    for (;;) {
        const std::size_t slash = path.find('/', at);
        const std::string part = path.substr(0, slash);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            errorText = describeError("create_directory", part, errno);
            return false;
        }
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    if (statusOf(path).kind != EntryKind::Directory) {
        errorText = describeError("create_directory", path, ENOTDIR);
        return false;
    }
    return true;
}

OpenFile createPrivateFile(const std::string& path, std::string& errorText) {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        errorText = describeError("open", path, errno);
        return nullptr;
    }
    OpenFile file(::fdopen(descriptor, "wb"));
    if (!file) {
        errorText = describeError("open", path, errno);
        ::close(descriptor);
        ::unlink(path.c_str());
    }
    return file;
}

bool replaceFile(const std::string& from, const std::string& to, std::string& errorText) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    errorText = describeError("rename", to, errno);
    return false;
}

void removeFile(const std::string& path) {
    ::unlink(path.c_str());
}

OpenFile rewriteRegularFile(const std::string& path, WriteTarget& target, std::string& errorText) {
    // Non-blocking: a FIFO without a reader must not hold the open.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        const int error = errno;
        target = error == ENOENT ? WriteTarget::Missing : WriteTarget::Refused;
        errorText = error == ELOOP || error == ENXIO || error == EISDIR ? "not a regular file: " + path
                                                                        : describeError("open", path, error);
        return nullptr;
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        target = WriteTarget::Refused;
        errorText = "not a regular file: " + path;
        return nullptr;
    }
    // A file of several names is someone's file under another name, never a
    // consumer's fresh output: writing it in place would change that file.
    if (info.st_nlink > 1) {
        ::close(descriptor);
        target = WriteTarget::Refused;
        errorText = "a file with other names (hard links): " + path;
        return nullptr;
    }
    target = WriteTarget::RegularFile;
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags == -1 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(descriptor, 0) != 0) {
        errorText = describeError("open", path, errno);
        ::close(descriptor);
        return nullptr;
    }
    OpenFile file(::fdopen(descriptor, "wb"));
    if (!file) {
        errorText = describeError("open", path, errno);
        ::close(descriptor);
    }
    return file;
}

bool moveFileIfFree(const std::string& from, const std::string& to, bool& taken, std::string& errorText) {
    taken = false;
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) {
        taken = errno == EEXIST;
        errorText = describeError("rename", to, errno);
        return false;
    }
#endif
    // A file system without the exclusive rename: a hard link fails on anything there.
    if (::link(from.c_str(), to.c_str()) != 0) {
        taken = errno == EEXIST;
        errorText = describeError("rename", to, errno);
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

bool isPrivateFolder(const std::string& path, std::string& why) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        why = describeError("stat", path, errno);
        return false;
    }
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        why = (S_ISLNK(info.st_mode) ? "a link, not a folder: " : "not a folder: ") + path;
        return false;
    }
    if (info.st_uid != ::getuid()) {
        why = "a folder of another user: " + path;
        return false;
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "a folder that others may write: " + path;
        return false;
    }
    return true;
}

unsigned long processId() {
    return static_cast<unsigned long>(::getpid());
}

void lowerThreadPriority() {
#ifdef __linux__
    // Linux gives each thread its own nice value, which the threads it creates inherit.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

namespace {
volatile std::sig_atomic_t interruptSeen = 0;

void noteInterrupt(int) {
    interruptSeen = 1;
}
}  // namespace

bool errorStreamIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

void catchInterrupt(bool catching) {
    interruptSeen = 0;
    struct sigaction action {};
    action.sa_handler = catching ? noteInterrupt : SIG_DFL;
    // What was under way when the key came goes on; the task looks at the flag.
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

bool interrupted() {
    return interruptSeen != 0;
}

}  // namespace platform
