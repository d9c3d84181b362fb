// Windows side of the platform layer: Win32 calls on UTF-16 text.
#include "platform/Platform.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

namespace platform {
namespace {

// Reinterprets the pointer without copying, which works because wchar_t is 16 bits wide on
// Windows. The result lives as long as the string does, so passing a temporary is fine within a
// single call but the pointer must not be kept.
const wchar_t* asWide(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

// The caller hands in the error code rather than having it fetched here, because calls made in
// between, including the conversions below, may change the thread's last error. A code the system
// has no text for leaves that part of the message empty.
std::string lastErrorText(const char* operation, const std::u16string& path, DWORD error) {
    wchar_t* message = nullptr;
    // Inserts are ignored because no argument array is passed; a system message holding %1 keeps
    // it as plain text.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text;
    if (message != nullptr) {
        utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(message)), text);
        // FormatMessageW allocated this buffer, so it is released with LocalFree once the text is
        // copied. System messages end in a line break, which the loop below trims so that the path
        // can follow on the same line.
        LocalFree(message);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    }
    std::string where;
    utf16ToUtf8(path, where);
    return std::string("filesystem error: ") + operation + ": " + text + " [" + where + "]";
}

// The shell's "open" verb on a file or folder; false (with errorText) when it fails.
bool shellOpen(const std::u16string& path, const char* operation, std::string& errorText) {
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", asWide(path), nullptr, nullptr, SW_SHOW));
    // ShellExecuteW reports success as a value above 32. Anything up to 32 is the error code
    // itself, so it is passed on instead of GetLastError.
    if (result <= 32) {
        errorText = lastErrorText(operation, path, static_cast<DWORD>(result));
        return false;
    }
    return true;
}

// The group also covers an unreachable network share and a malformed name, so statusOf reports
// those as not found rather than as errors.
bool isNotFound(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_BAD_NETPATH ||
           error == ERROR_INVALID_NAME;
}

// A listed name as text: an unpaired surrogate does not survive the way to
// UTF-8 and back, so such a name is marked and each of those units shown as \uHHHH.
std::u16string nameText(const char16_t* name, bool& exact) {
    static const char hexDigits[] = "0123456789abcdef";
    std::u16string text;
    exact = true;
    for (const char16_t* unit = name; *unit != 0; ++unit) {
        const bool high = *unit >= 0xD800 && *unit <= 0xDBFF;
        const bool low = *unit >= 0xDC00 && *unit <= 0xDFFF;
        // Looking one unit ahead stays inside the name: at the last unit, unit[1] is the
        // terminating zero, which fails the range test.
        if (high && unit[1] >= 0xDC00 && unit[1] <= 0xDFFF) {
            text += unit[0];
            // Takes the low half here, and the loop's own step then moves past it; otherwise it
            // would be seen again as an unpaired unit.
            text += *++unit;
        } else if (high || low) {
            exact = false;
            text += u"\\u";
            for (int shift = 12; shift >= 0; shift -= 4)
                text += static_cast<char16_t>(hexDigits[(*unit >> shift) & 0xF]);
        } else {
            text += *unit;
        }
    }
    return text;
}

}  // namespace

// Converts in two calls, the first to measure and the second to write. A length of -1 makes
// Windows read up to the terminator and count it, so one "é" measures 3 for two bytes of text.
// When measuring fails, `out` keeps what it held.
bool utf16ToUtf8(const std::u16string& text, std::string& out) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, asWide(text), -1, nullptr, 0, nullptr, nullptr);
    if (size == 0) return false;
    out.assign(static_cast<std::size_t>(size - 1), '\0');
    // Writes `size` bytes into a string of size - 1; the last byte is the terminator and lands on
    // the string's own. Empty text measures 1 and needs no second call.
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, asWide(text), -1, out.data(), size, nullptr, nullptr);
    return true;
}

// The reverse of utf16ToUtf8, measured the same way, but without a failure signal: empty input and
// a failed conversion both give an empty string.
std::u16string utf8ToUtf16(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (size <= 1) return {};
    std::u16string out(static_cast<std::size_t>(size - 1), u'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, reinterpret_cast<wchar_t*>(out.data()), size);
    return out;
}

PathForm nativePathForm() {
    return PathForm{u"\\\\?\\", u'\\'};
}

// Turns a folder into the long-path form, which Windows takes literally, without resolving
// relative parts or forward slashes. The folder should therefore be absolute already; the slashes
// are changed here, so C:/Models becomes \\?\C:\Models.
std::u16string walkRootOf(const std::u16string& topFolder) {
    const std::u16string longPrefix = u"\\\\?\\";
    // A folder that has the prefix already is returned as it stands, so calling this twice does no
    // harm.
    if (topFolder.compare(0, longPrefix.size(), longPrefix) == 0) return topFolder;
    std::u16string path = topFolder;
    for (char16_t& unit : path)
        if (unit == u'/') unit = u'\\';
    // A network path needs UNC in place of its first backslash: \\server\share loses one and
    // becomes \\?\UNC\server\share.
    if (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\') return longPrefix + u"UNC" + path.substr(1);
    return longPrefix + path;
}

bool isPathSeparator(char c) {
    return c == '/' || c == '\\';
}

bool isAbsolutePath(const std::string& path) {
    if (!path.empty() && isPathSeparator(path[0])) return true;
    const bool driveLetter =
        path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    return driveLetter && path[1] == ':';
}

std::string interfaceFontFamily() {
    return {};  // the system's font linking already covers CJK names
}

// The first call returns the length with the terminator, the second the length without it: for
// C:\a that is 5, then 4. The resize drops the extra unit. Failure gives an empty string.
std::string currentFolder() {
    const DWORD length = GetCurrentDirectoryW(0, nullptr);
    if (length == 0) return {};
    std::u16string wide(length, u'\0');
    const DWORD written = GetCurrentDirectoryW(length, reinterpret_cast<wchar_t*>(&wide[0]));
    // Another thread may change to a longer folder between the two calls. The second then returns
    // the size it needs, at least `length`, and the buffer holds no usable path.
    if (written == 0 || written >= length) return {};
    wide.resize(written);
    std::string text;
    return utf16ToUtf8(wide, text) ? text : std::string();
}

std::string executableFolder() {
    char buffer[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    std::string path(buffer, length);
    const auto cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(0, cut);
}

// Works in two steps: the attributes of the path itself, then, for a reparse point, those of the
// target read through an open handle. The checks at the end thus describe the target of a link and
// the entry itself otherwise.
FileStatus statusOf(const std::string& path) {
    const std::u16string wide = utf8ToUtf16(path);
    DWORD attributes = GetFileAttributesW(asWide(wide));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        if (isNotFound(error)) return {EntryKind::NotFound, {}};
        return {EntryKind::Error, lastErrorText("status", wide, error)};
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // The attributes describe the link itself; the status follows it, so a
        // link whose target is gone reads as not found.
        HANDLE target = CreateFileW(asWide(wide), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        // The open asks for no access rights, enough for reading attributes, and uses backup
        // semantics, without which a link to a folder could not be opened.
        if (target == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (isNotFound(error)) return {EntryKind::NotFound, {}};
            return {EntryKind::Error, lastErrorText("status", wide, error)};
        }
        BY_HANDLE_FILE_INFORMATION info{};
        const BOOL read = GetFileInformationByHandle(target, &info);
        // Saved before CloseHandle, which may change the last error. The handle is closed on both
        // outcomes before the result is looked at.
        const DWORD error = GetLastError();
        CloseHandle(target);
        if (!read) return {EntryKind::Error, lastErrorText("status", wide, error)};
        attributes = info.dwFileAttributes;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return {EntryKind::Directory, {}};
    if (attributes & FILE_ATTRIBUTE_DEVICE) return {EntryKind::Other, {}};
    return {EntryKind::RegularFile, {}};
}

// Does not follow links, unlike statusOf: a link whose target is gone exists here but is NotFound
// there. Any failure to read the attributes counts as absent.
bool pathExists(const std::string& path) {
    return GetFileAttributesW(asWide(utf8ToUtf16(path))) != INVALID_FILE_ATTRIBUTES;
}

std::optional<std::uint64_t> fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(asWide(utf8ToUtf16(path)), GetFileExInfoStandard, &data)) return std::nullopt;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high half of 1 and a low half of 5 make 4294967301 bytes.
    return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Reads size and time from the open file rather than from a path, so the stamp stays with that
// file even if its name is given to another. The handle still belongs to the stream and must not
// be closed here.
std::optional<FileStamp> stampOf(std::FILE* file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) return std::nullopt;
    // FILETIME counts 100 ns steps from 1601; 11644473600 s lie before 1970.
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime);
    // The constant is those 11644473600 seconds in 100 ns steps, and the factor 100 turns steps
    // into nanoseconds. A tick count of 116444736010000000 leaves 10000000 steps, which is
    // 1000000000 ns or one second after 1970.
    return FileStamp{(static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                     (ticks - 116444736000000000LL) * 100};
}

// Reads at a given offset through the handle, past the stream's own buffer. Returns the number of
// bytes read; a count below `size` means the end of the file or a read error, which are not told
// apart.
std::size_t readAt(std::FILE* file, std::uint64_t offset, void* buffer, std::size_t size) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        // The offset travels in two 32-bit halves: the cast keeps the low one, and the shift below
        // gives the high one.
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD got = 0;
        // ReadFile takes a 32-bit count, so one pass asks for at most 1 GiB; a request for 3 GiB
        // needs at least three passes.
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
        if (!ReadFile(handle, static_cast<char*>(buffer) + done, want, &got, &at) || got == 0) break;
        done += got;
    }
    return done;
}

// Gives the last write time in the user's time zone as fixed-width text such as 2024-03-07
// 09:05:00, which also sorts by date. A missing file or a time that cannot be converted gives no
// value.
std::optional<std::string> fileModifiedText(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(asWide(utf8ToUtf16(path)), GetFileExInfoStandard, &data)) return std::nullopt;
    SYSTEMTIME utc{}, local{};
    if (!FileTimeToSystemTime(&data.ftLastWriteTime, &utc) || !SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local))
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", local.wYear, local.wMonth, local.wDay,
                  local.wHour, local.wMinute, local.wSecond);
    return std::string(text);
}

// Empty input gives a null file, the same as a failure to create or fill the temporary one, so a
// caller that must tell them apart has to check the bytes first.
OpenFile openBytes(const std::string& bytes) {
    if (bytes.empty()) return OpenFile();
    // No memory-backed stream here: a temporary file the system deletes on close.
    OpenFile file(std::tmpfile());
    // The seek back to the start lets the caller read from byte 0, and C requires such a call
    // between writing and reading one stream. A short write drops the file rather than handing
    // over part of the bytes.
    if (file && (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
                 std::fseek(file.get(), 0, SEEK_SET) != 0))
        file.reset();
    return file;
}

// Builds the stamp from the path without opening the file, in the same units as stampOf so that
// the two can be compared. A folder has no stamp.
std::optional<FileStamp> stampOfPath(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(asWide(utf8ToUtf16(path)), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return std::nullopt;
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
    return FileStamp{(static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow,
                     (ticks - 116444736000000000LL) * 100};
}

ReadableFile openCheckedRegularFile(const std::string& path) {
    // Opening checks what it opened already.
    return openRegularFile(path);
}

// Ownership moves up in three steps: Windows handle, C descriptor, stream. On failure the code
// closes just the topmost one reached, since closing it also closes what lies below. All sharing
// modes are allowed, so other programs can write, rename or delete the file while it is open.
ReadableFile openRegularFile(const std::string& path) {
    ReadableFile result;
    const std::u16string wide = utf8ToUtf16(path);
    // A busy pipe fails at once rather than waiting; a folder cannot be opened
    // this way at all.
    HANDLE handle = CreateFileW(asWide(wide), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Saved first because the attribute lookup on the next line may replace it. That lookup
        // tells a folder, whose own error would read as access denied, from a file that truly
        // cannot be opened.
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(asWide(wide));
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            result.notRegular = true;
            result.errorText = "not a regular file: " + path;
        } else {
            result.errorText = lastErrorText("cannot open file", wide, error);
        }
        return result;
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {  // a pipe or a character device
        CloseHandle(handle);
        result.notRegular = true;
        result.errorText = "not a regular file: " + path;
        return result;
    }
    // On success the descriptor owns the handle, so from here on CloseHandle must not be called on
    // it. Binary mode keeps line ends and the 0x1A byte as they are in the file.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        result.errorText = "cannot open file: " + path;
        return result;
    }
    result.file.reset(_fdopen(fd, "rb"));
    if (!result.file) {
        // _fdopen failed, so the descriptor is still ours; closing it closes the Windows handle
        // too.
        _close(fd);
        result.errorText = "cannot open file: " + path;
    }
    return result;
}

// Appends to `entries` without clearing it. Links are listed but not followed. After a false
// return the entries found before the failure are still in the vector.
bool listDirectory(const std::u16string& folder, std::vector<DirEntry>& entries, std::string& errorText,
                   const std::function<bool()>& keepListing) {
    std::u16string pattern = folder;
    if (!pattern.empty() && pattern.back() != u'\\') pattern += u'\\';
    pattern += u'*';
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(asWide(pattern), &data);
    if (find == INVALID_HANDLE_VALUE) {
        errorText = lastErrorText("directory iterator cannot open directory", folder, GetLastError());
        return false;
    }
    do {
        DirEntry item;
        item.name = nameText(reinterpret_cast<const char16_t*>(data.cFileName), item.nameIsText);
        if (item.name == u"." || item.name == u"..") continue;
        // Tested before the folder flag because a junction or folder link carries both; as a
        // Directory it could lead a walk into a loop or out of the tree.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            item.type = DirEntry::Type::Link;
        else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            item.type = DirEntry::Type::Directory;
        else
            item.type = DirEntry::Type::RegularFile;
        entries.push_back(std::move(item));
        // Asked once per kListingStride entries in the vector, so that a huge folder can be
        // abandoned midway. Stopping returns true with a partial list; the caller has to know from
        // its own callback that the listing was cut short.
        if (keepListing && entries.size() % kListingStride == 0 && !keepListing()) {
            FindClose(find);
            return true;
        }
    } while (FindNextFileW(find, &data));
    // Must be read before FindClose, which may change it. FindNextFileW returns false both at the
    // end and on failure, and ERROR_NO_MORE_FILES is what marks a complete listing.
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES) {
        errorText = lastErrorText("directory iterator cannot advance", folder, error);
        return false;
    }
    return true;
}

// Sorts a single path by the same order of tests as listDirectory, so a folder link is a Link in
// both. Unknown means that the attributes could not be read.
DirEntry::Type entryTypeOf(const std::u16string& path) {
    const DWORD attributes = GetFileAttributesW(asWide(path));
    if (attributes == INVALID_FILE_ATTRIBUTES) return DirEntry::Type::Unknown;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return DirEntry::Type::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return DirEntry::Type::Directory;
    return DirEntry::Type::RegularFile;
}

// The long-path form allows 32767 units, terminator included.
bool pathTooLong(const std::u16string& path) {
    return path.size() >= 32767;
}

bool openFolder(const std::u16string& folder, std::string& errorText) {
    return shellOpen(folder, "cannot open folder", errorText);
}

std::optional<std::uint64_t> workingSetBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    // The K32 name is exported by kernel32 itself, so psapi.lib need not be linked.
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return std::nullopt;
    return static_cast<std::uint64_t>(counters.WorkingSetSize);
}

void releaseFreedMemory() {
    // Asks the C runtime to give unused heap memory back to the system; blocks still in use are
    // not touched.
    _heapmin();
}

void writeWideLine(Stream stream, const std::u16string& line) {
    std::wostream& out = stream == Stream::Out ? std::wcout : std::wcerr;
    out << reinterpret_cast<const wchar_t*>(line.c_str()) << std::endl;
}

}  // namespace platform

// ---- Pasted text ------------------------------------------------------------

namespace platform {

// The toolkit takes a paste from the clipboard in one GetClipboardData call,
// without a window-system event to look at.
PasteLimit limitPastedText(const void*, std::size_t) {
    return {};
}

}  // namespace platform

// ---- Starting programs ------------------------------------------------------

namespace platform {
namespace {

// One argument quoted for CreateProcess as the C runtime splits it: backslashes
// double only before a quote or the closing quote.
std::u16string quotedArgument(const std::u16string& argument) {
    std::u16string quoted = u"\"";
    std::size_t backslashes = 0;
    for (const char16_t unit : argument) {
        if (unit == u'\\') {
            // Backslashes are held back until the next character shows whether they need doubling.
            ++backslashes;
            continue;
        }
        // Before a quote the run is doubled and one more backslash escapes the quote: a\"b is
        // written as a\\\"b. Before any other character the run goes out unchanged, so C:\x keeps
        // its single backslash.
        quoted.append(unit == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        backslashes = 0;
        quoted += unit;
    }
    quoted.append(backslashes * 2, u'\\');
    return quoted + u"\"";
}

}  // namespace

// Starts the program and returns without waiting for it. True means that the process was created,
// not that it ran well.
bool startProgram(const std::vector<std::string>& arguments, std::string& errorText) {
    if (arguments.empty() || arguments.front().empty()) {
        errorText = "empty command";
        return false;
    }
    std::u16string commandLine;
    for (const std::string& argument : arguments) {
        // An empty argument is still written as two quotes, so the line is empty here just before
        // the first argument, and later ones get their space.
        if (!commandLine.empty()) commandLine += u' ';
        commandLine += quotedArgument(utf8ToUtf16(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // With no application name, Windows takes the program from the first quoted argument and
    // searches the usual places for it. CreateProcessW may write into the command line, so it
    // needs this mutable buffer.
    if (!CreateProcessW(nullptr, reinterpret_cast<wchar_t*>(commandLine.data()), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
        errorText = lastErrorText("cannot start program", utf8ToUtf16(arguments.front()), GetLastError());
        return false;
    }
    // Closing the two handles does not end the program; keeping them would hold on to its process
    // object after it exits.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Takes the arguments from the wide command line, because argv went through the ANSI code page and
// may have lost characters. argv is used when the split fails.
std::vector<std::string> programArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments(static_cast<std::size_t>(count));
    for (int at = 0; at < count; ++at)
        utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(wide[at])),
                    arguments[static_cast<std::size_t>(at)]);
    // CommandLineToArgvW returns the pointers and their strings in one block, so a single
    // LocalFree releases everything.
    LocalFree(wide);
    return arguments;
}

bool openFile(const std::u16string& path, std::string& errorText) {
    return shellOpen(path, "cannot open file", errorText);
}

namespace {

// The shell answers at once: its result goes to `done` before the call returns.
bool shellOpenReporting(const std::u16string& path, const char* operation, const OpenerDone& done) {
    const auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", asWide(path), nullptr, nullptr, SW_SHOW));
    OpenerResult outcome;
    if (result <= 32) {
        outcome.opened = false;
        // These two codes mean that no program, or an incomplete one, is registered for the file
        // type. They get a plain reason, while other codes get the system's text.
        outcome.noApplication = result == SE_ERR_NOASSOC || result == SE_ERR_ASSOCINCOMPLETE;
        outcome.reason = outcome.noApplication ? "no program is set up for it"
                                               : lastErrorText(operation, path, static_cast<DWORD>(result));
    }
    if (done) done(outcome);
    // True also after a failed open, since the failure has been reported through the outcome.
    return true;
}

}  // namespace

bool openFolderReporting(const std::u16string& folder, OpenerDone done, std::string&) {
    return shellOpenReporting(folder, "cannot open folder", done);
}

bool openFileReporting(const std::u16string& path, OpenerDone done, std::string&) {
    return shellOpenReporting(path, "cannot open file", done);
}

}  // namespace platform

// ---- Private files ----------------------------------------------------------

#include <sys/stat.h>

#include <cstdlib>

namespace platform {

// The text behind `value` belongs to the C runtime, so it is copied at once. An unset variable
// gives no value.
std::optional<std::string> environmentVariable(const std::string& name) {
    const wchar_t* value = _wgetenv(asWide(utf8ToUtf16(name)));
    if (value == nullptr) return std::nullopt;
    std::string text;
    utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(value)), text);
    return text;
}

std::string homeFolder() {
    return environmentVariable("USERPROFILE").value_or("");
}

std::string userDataFolder() {
    const std::optional<std::string> roaming = environmentVariable("APPDATA");
    // A relative APPDATA is ignored as if unset; otherwise the data folder would move with the
    // current folder.
    const std::string base = roaming && isAbsolutePath(*roaming) ? *roaming : homeFolder() + "\\AppData\\Roaming";
    return base + "\\Dravenmoss";
}

// The current folder belongs to the whole process, so this changes how relative paths resolve on
// all threads.
bool changeCurrentFolder(const std::string& path, std::string& errorText) {
    const std::u16string wide = utf8ToUtf16(path);
    if (SetCurrentDirectoryW(asWide(wide))) return true;
    errorText = lastErrorText("cannot enter folder", wide, GetLastError());
    return false;
}

std::string thumbnailCacheFolder() {
    const std::optional<std::string> local = environmentVariable("LOCALAPPDATA");
    // The local folder stays on this machine, while the roaming one used by userDataFolder can
    // travel with a user's profile.
    const std::string base = local && isAbsolutePath(*local) ? *local : homeFolder() + "\\AppData\\Local";
    return base + "\\Dravenmoss\\thumbnails";
}

// Whole seconds since 1970, not the nanoseconds of a FileStamp, so the two must not be compared
// directly.
std::optional<std::int64_t> modifiedSeconds(const std::string& path) {
    struct _stat64 info {};
    if (_wstat64(asWide(utf8ToUtf16(path)), &info) != 0) return std::nullopt;
    return static_cast<std::int64_t>(info.st_mtime);
}

// The user's temporary folder lies under the profile, private already; the
// name is made unique by the process and a count.
std::string makePrivateTempFolder(const std::string& prefix, std::string& errorText) {
    wchar_t base[MAX_PATH + 1] = {};
    // The length leaves out the terminator, and the path ends in a backslash, so the prefix can be
    // appended directly.
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) {
        errorText = lastErrorText("GetTempPath", u"", GetLastError());
        return "";
    }
    std::string folder;
    utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(base), length), folder);
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::string path = folder + prefix + std::to_string(processId()) + "-" + std::to_string(attempt);
        // Creating a folder fails if the name is taken, so success proves it is new without a
        // separate check. For process 4120 and the prefix "tmp-" the names tried are tmp-4120-0,
        // tmp-4120-1 and so on up to tmp-4120-99.
        if (CreateDirectoryW(asWide(utf8ToUtf16(path)), nullptr)) return path;
        // A taken name is worth another try; any other error, such as a missing parent, would come
        // back on each attempt.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            errorText = lastErrorText("create_directory", utf8ToUtf16(path), GetLastError());
            return "";
        }
    }
    errorText = "no fresh temporary folder could be made";
    return "";
}

void removeTree(const std::string& path) {
    std::error_code ignored;
    // Links inside the tree are removed themselves, not their targets. Failures go into `ignored`,
    // so part of the tree may remain.
    std::filesystem::remove_all(std::filesystem::path(utf8ToUtf16(path)), ignored);
}

// Windows keeps a user's folders and files under the profile private already.
bool makePrivateFolders(const std::string& path, std::string& errorText) {
    // Makes the parents first by cutting the path at each separator; the loop runs on to
    // path.size() so that the last folder is made too. For C:\a\b the cut at 2 is skipped, then 4
    // gives C:\a and 6 gives C:\a\b.
    for (std::size_t at = 0; at <= path.size(); ++at) {
        if (at != path.size() && !isPathSeparator(path[at])) continue;
        // Skips the empty part before a leading separator and the bare drive, neither of which can
        // be created.
        if (at == 0 || (at == 2 && path[1] == ':')) continue;
        const std::u16string part = utf8ToUtf16(path.substr(0, at));
        if (!CreateDirectoryW(asWide(part), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
            errorText = lastErrorText("create_directory", part, GetLastError());
            return false;
        }
    }
    return true;
}

OpenFile createPrivateFile(const std::string& path, std::string& errorText) {
    const std::u16string wide = utf8ToUtf16(path);
    // The x makes the open fail if the file exists, so existing contents are not overwritten.
    OpenFile file(_wfopen(asWide(wide), L"wbx"));
    if (!file) errorText = lastErrorText("open", wide, GetLastError());
    return file;
}

// An existing target is replaced. Copying is not allowed, so a move to another volume fails and
// leaves the source in place.
bool replaceFile(const std::string& from, const std::string& to, std::string& errorText) {
    const std::u16string target = utf8ToUtf16(to);
    if (MoveFileExW(asWide(utf8ToUtf16(from)), asWide(target), MOVEFILE_REPLACE_EXISTING)) return true;
    errorText = lastErrorText("rename", target, GetLastError());
    return false;
}

void removeFile(const std::string& path) {
    DeleteFileW(asWide(utf8ToUtf16(path)));
}

// Checks the attributes before opening, because "wb" would create a missing file and empty an
// existing one. A null result has three meanings told apart by `target`: Missing, Refused, or
// RegularFile when the file is there but would not open.
OpenFile rewriteRegularFile(const std::string& path, WriteTarget& target, std::string& errorText) {
    const std::u16string wide = utf8ToUtf16(path);
    const DWORD attributes = GetFileAttributesW(asWide(wide));
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        target = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? WriteTarget::Missing
                                                                                : WriteTarget::Refused;
        errorText = lastErrorText("open", wide, error);
        return nullptr;
    }
    // These are the attributes of the path itself, so a link is refused even when it points to a
    // regular file.
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) {
        target = WriteTarget::Refused;
        errorText = "not a regular file: " + path;
        return nullptr;
    }
    target = WriteTarget::RegularFile;
    OpenFile file(_wfopen(asWide(wide), L"wb"));
    if (!file) errorText = lastErrorText("open", wide, GetLastError());
    return file;
}

bool moveFileIfFree(const std::string& from, const std::string& to, bool& taken, std::string& errorText) {
    const std::u16string target = utf8ToUtf16(to);
    taken = false;
    // Without the replace flag Windows itself refuses a target that exists, so no separate check
    // can go stale before the move. `taken` sets that case apart, letting a caller try another
    // name.
    if (MoveFileExW(asWide(utf8ToUtf16(from)), asWide(target), 0)) return true;
    const DWORD error = GetLastError();
    taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    errorText = lastErrorText("rename", target, error);
    return false;
}

bool isPrivateFolder(const std::string& path, std::string& why) {
    // The user's profile is kept private by its access lists; a junction could
    // still lead elsewhere.
    const DWORD attributes = GetFileAttributesW(asWide(utf8ToUtf16(path)));
    // Reads the attributes of the folder itself, so a junction shows its reparse flag here instead
    // of passing as the folder it leads to.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        why = "not a folder: " + path;
        return false;
    }
    return true;
}

unsigned long processId() {
    return static_cast<unsigned long>(GetCurrentProcessId());
}

void lowerThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}

namespace {
// Written by noteInterrupt, which Windows runs on a thread of its own, and read by interrupted();
// hence the interlocked access on both sides.
volatile LONG interruptSeen = 0;

BOOL WINAPI noteInterrupt(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    InterlockedExchange(&interruptSeen, 1);
    // TRUE marks the event as handled, so the process is not ended and has to poll interrupted().
    // Other events, such as closing the console, get FALSE and go on to the next handler.
    return TRUE;
}
}  // namespace

bool errorStreamIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void catchInterrupt(bool catching) {
    // Cleared before the handler is added, so that an earlier key press does not count as a new
    // one.
    InterlockedExchange(&interruptSeen, 0);
    SetConsoleCtrlHandler(noteInterrupt, catching ? TRUE : FALSE);
}

bool interrupted() {
    // Swapping 0 for 0 never changes the value; it serves as an atomic read.
    return InterlockedCompareExchange(&interruptSeen, 0, 0) != 0;
}

}  // namespace platform
