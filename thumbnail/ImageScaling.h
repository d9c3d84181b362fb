// Pictures made smaller for a smaller place: the list's icons, a package's own
// picture as a thumbnail.
#pragma once

#include "thumbnail/Thumbnails.h"

namespace thumbnail {

// The RGBA image scaled by area averages to fit a square of `pixels`, its
// sides in proportion (the cache holds thumbnails of any shape up to 128); one
// that fits already is kept as it is.
Image scaleToFit(const Image& image, int pixels);

}  // namespace thumbnail
