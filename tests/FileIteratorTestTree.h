// Temporary folder trees for the scan tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "TestSupport.h"
#include "platform/Platform.h"

namespace scantest {

namespace fs = std::filesystem;

// A fresh temporary folder with helpers that build a tree in it; relative
// paths are UTF-8.
class TempTree {
public:
    const fs::path& root() const { return dir_.path(); }
    fs::path operator/(const std::string& relative) const { return root() / fs::u8path(relative); }

    fs::path file(const std::string& relative) const {
        const fs::path path = *this / relative;
        writeFile(path, "");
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
    TempDir dir_;
};

inline std::u16string wide(const fs::path& path) {
    return platform::utf8ToUtf16(path.u8string());
}
inline std::string utf8(const std::u16string& text) {
    std::string out;
    platform::utf16ToUtf8(text, out);
    return out;
}

// The lines of a console text, in any order.
inline std::multiset<std::string> lineSet(const std::string& text) {
    std::multiset<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

}  // namespace scantest
