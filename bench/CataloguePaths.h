// The paths both catalogue benchmarks import: 100,000 models in ~2,000 folders
// 3 to 8 levels deep below /bench; the first level is "even" or "odd", so each
// of those tags is carried by half the files.
#pragma once

#include <string>
#include <vector>

#include "core/TextConversion.h"

namespace benchdata {

constexpr int kFolders = 2000;
constexpr int kFilesPerFolder = 50;

inline std::vector<std::u16string> cataloguePaths() {
    std::vector<std::u16string> paths;
    paths.reserve(kFolders * kFilesPerFolder);
    for (int i = 0; i < kFolders; ++i) {
        const int depth = 3 + i % 6;
        std::string folder = std::string("/bench/") + (i % 2 == 0 ? "even" : "odd");
        for (int level = 1; level < depth - 1; ++level)
            folder += "/n" + std::to_string((i / (2 * level) * 7919 + level * 104729) % 400);
        folder += "/folder" + std::to_string(i);
        for (int j = 0; j < kFilesPerFolder; ++j)
            paths.push_back(utf8ToWide(folder + "/model" + std::to_string(j) + ".stl"));
    }
    return paths;
}

}  // namespace benchdata
