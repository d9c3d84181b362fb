// What the thumbnail tests share: colours as the offscreen renderer draws them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "thumbnail/Thumbnails.h"

namespace thumbnailtest {

struct Rgb {
    int r, g, b;
};

inline Rgb pixelAt(const thumbnail::Image& image, int x, int y) {
    const unsigned char* p = image.rgba.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {p[0], p[1], p[2]};
}

inline int alphaAt(const thumbnail::Image& image, int x, int y) {
    return image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4 + 3];
}

// The pane's background, (0.5, 0.5, 1.0).
inline bool isBackground(const Rgb& c) {
    return std::abs(c.r - 128) <= 2 && std::abs(c.g - 128) <= 2 && c.b >= 253;
}

// The model's colour (1.0, 0.5, 0.31) lit: red above green above blue, far from the background.
inline bool isModelColour(const Rgb& c) {
    return c.r > c.g + 30 && c.g > c.b + 10 && c.r > 120;
}

inline std::string describe(const Rgb& c) {
    return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

}  // namespace thumbnailtest
