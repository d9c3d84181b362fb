// PNG files with text chunks, through libpng: the thumbnail cache's format.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "thumbnail/Thumbnails.h"

namespace thumbnail {

using PngTexts = std::vector<std::pair<std::string, std::string>>;

// Writes the image (8-bit RGBA) with the texts as tEXt chunks to the open file.
// False with `error` when libpng or the file refuses; the file is not closed.
bool writePng(std::FILE* file, const Image& image, const PngTexts& texts, std::string& error);

// Decodes the PNG at the path into 8-bit RGBA and gives its text chunks (from
// before and after the pixels); nullopt when it cannot be opened or decoded, or
// is larger than maxSide pixels a side.
std::optional<Image> readPng(const std::string& path, std::map<std::string, std::string>& texts, int maxSide = 2048);
// The same for PNG bytes in memory, without their texts.
std::optional<Image> readPngBytes(const std::string& bytes, int maxSide = 2048);

}  // namespace thumbnail
