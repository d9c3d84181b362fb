// Temporary folder trees and console capture for the scan tests.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "platform/Platform.h"

namespace scantest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with everything below it.
class TempTree {
public:
    TempTree() {
        static int serial = 0;
        root_ = fs::temp_directory_path() /
                ("dravenmoss-scan-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    ~TempTree() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const fs::path& root() const { return root_; }
    fs::path operator/(const std::string& relative) const { return root_ / fs::u8path(relative); }

    // Creates the file (and its folders); relative paths are UTF-8.
    fs::path file(const std::string& relative, const std::string& content = "") const {
        const fs::path path = *this / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << content;
        return path;
    }
    fs::path folder(const std::string& relative) const {
        const fs::path path = *this / relative;
        fs::create_directories(path);
        return path;
    }
    fs::path link(const std::string& relative, const fs::path& target) const {
        const fs::path path = *this / relative;
        fs::create_directories(path.parent_path());
        fs::create_symlink(target, path);
        return path;
    }

private:
    fs::path root_;
};

inline std::u16string wide(const fs::path& path) { return platform::utf8ToUtf16(path.u8string()); }
inline std::string utf8(const std::u16string& text) {
    std::string out;
    platform::utf16ToUtf8(text, out);
    return out;
}

// Takes over std::cout and std::cerr while it lives.
class ConsoleCapture {
public:
    ConsoleCapture() : oldOut_(std::cout.rdbuf(out_.rdbuf())), oldErr_(std::cerr.rdbuf(err_.rdbuf())) {}
    ~ConsoleCapture() {
        std::cout.rdbuf(oldOut_);
        std::cerr.rdbuf(oldErr_);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::streambuf* oldOut_;
    std::streambuf* oldErr_;
};

}  // namespace scantest
