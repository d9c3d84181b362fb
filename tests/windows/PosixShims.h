// The few POSIX calls the tests make to set up their scene (environment
// variables, temporary folders), on Windows. Included into every test file of
// the Windows test programs by the build, so a test reads the same on both.
// Names and values are UTF-8, as everywhere in the program.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace posix_shims {

inline std::wstring wide(const char* text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(units > 0 ? units - 1 : 0, L'\0');
    if (units > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), units);
    return out;
}

}  // namespace posix_shims

// The wide environment is the one the program reads (_wgetenv); the C runtime
// keeps the narrow one in step.
inline int setenv(const char* name, const char* value, int overwrite) {
    const std::wstring wideName = posix_shims::wide(name);
    if (!overwrite && _wgetenv(wideName.c_str()) != nullptr) return 0;
    return _wputenv_s(wideName.c_str(), posix_shims::wide(value).c_str()) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) {
    return _wputenv_s(posix_shims::wide(name).c_str(), L"") == 0 ? 0 : -1;
}

// The template's trailing XXXXXX replaced until a new folder is made.
inline char* mkdtemp(char* pattern) {
    const std::size_t length = std::strlen(pattern);
    if (length < 6) return nullptr;
    static std::mt19937 random{std::random_device{}() ^ GetCurrentProcessId()};
    const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        for (std::size_t at = length - 6; at < length; ++at) pattern[at] = letters[random() % 36];
        if (CreateDirectoryW(posix_shims::wide(pattern).c_str(), nullptr)) return pattern;
        if (GetLastError() != ERROR_ALREADY_EXISTS) return nullptr;
    }
    return nullptr;
}

// windows.h's old pointer qualifiers, empty words that would take these names from the tests.
#undef near
#undef far
