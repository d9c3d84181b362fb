#include "thumbnail/ImageScaling.h"

#include <algorithm>

namespace thumbnail {

Image scaleToFit(const Image& image, int pixels) {
    Image scaled;
    if (image.width <= 0 || image.height <= 0 || pixels <= 0) return scaled;
    const int longer = std::max(image.width, image.height);
    scaled.width = std::max(1, image.width * pixels / longer);
    scaled.height = std::max(1, image.height * pixels / longer);
    if (longer <= pixels) {
        scaled.width = image.width;
        scaled.height = image.height;
    }
    scaled.rgba.assign(static_cast<std::size_t>(scaled.width) * scaled.height * 4, 0);
    for (int y = 0; y < scaled.height; ++y) {
        const int top = y * image.height / scaled.height;
        const int bottom = std::max(top + 1, (y + 1) * image.height / scaled.height);
        for (int x = 0; x < scaled.width; ++x) {
            const int left = x * image.width / scaled.width;
            const int right = std::max(left + 1, (x + 1) * image.width / scaled.width);
            unsigned sums[4] = {0, 0, 0, 0};
            for (int sy = top; sy < bottom; ++sy)
                for (int sx = left; sx < right; ++sx)
                    for (int c = 0; c < 4; ++c)
                        sums[c] += image.rgba[(static_cast<std::size_t>(sy) * image.width + sx) * 4 + c];
            const unsigned count = static_cast<unsigned>((bottom - top) * (right - left));
            for (int c = 0; c < 4; ++c)
                scaled.rgba[(static_cast<std::size_t>(y) * scaled.width + x) * 4 + c] =
                    static_cast<unsigned char>((sums[c] + count / 2) / count);
        }
    }
    return scaled;
}

}  // namespace thumbnail
