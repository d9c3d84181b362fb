// A 3MF package's own picture (what its author saw in the slicer) as the
// model's thumbnail, in place of drawing it.
#pragma once

#include <optional>
#include <string>

#include "thumbnail/Thumbnails.h"

namespace thumbnail {

// Whether packages' own pictures are used: on unless the program's config.ini
// turns them off (the thumbnailer, which runs without one, always uses them).
void usePackagePictures(bool use);
bool packagePicturesUsed();

// The picture of the 3MF at the path, scaled to fit `pixels`, when it has one of
// a sane size (16 to 2048 pixels a side, no more than four times as long as it is
// wide); nothing otherwise, or for any other file.
std::optional<Image> packagePicture(const std::string& modelPath, int pixels);

}  // namespace thumbnail
