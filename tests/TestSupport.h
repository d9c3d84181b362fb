// Small helpers shared by the test suites.
#pragma once

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core/Console.h"
#include "core/DiagnosticFiles.h"

#ifdef _WIN32
// Whether the Windows test programs run under Wine, where a few system calls
// do what Windows does not document; such a case says so and skips there.
inline bool runningUnderWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}
#endif

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dravenmoss-test-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string str(const std::string& child = "") const {
        // UTF-8 both ways: on Windows a path's string() would be the ANSI code page's.
        return child.empty() ? path_.u8string() : (path_ / std::filesystem::u8path(child)).u8string();
    }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// A path given as UTF-8 text, as the program spells paths.
inline void writeFile(const std::string& path, const std::string& content) {
    writeFile(std::filesystem::u8path(path), content);
}
inline void writeFile(const char* path, const std::string& content) {
    writeFile(std::string(path), content);
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Sends the diagnostic files of the code under test into `folder` for one scope.
class DiagnosticsIn {
public:
    explicit DiagnosticsIn(const std::filesystem::path& folder) { diagnostics::setFolder(folder.string()); }
    ~DiagnosticsIn() { diagnostics::setFolder(""); }
    DiagnosticsIn(const DiagnosticsIn&) = delete;
    DiagnosticsIn& operator=(const DiagnosticsIn&) = delete;
};

// Collects the console lines the code under test writes, each followed by a
// line end as on the streams, while it is not stopped.
struct ConsoleCapture {
    ConsoleCapture()
        : listening(std::make_unique<console::Listening>([this](console::Stream stream, const std::string& text) {
              (stream == console::Stream::Out ? out : err) += text + "\n";
          })) {}
    void stop() { listening.reset(); }
    std::string out, err;

private:
    std::unique_ptr<console::Listening> listening;
};
