/*
 * Shrinks an RGBA image by averaging: the source is cut into one block per output pixel, and the
 * block's sums become that pixel's colour and alpha.
 */
#include "thumbnail/ImageScaling.h"

#include <algorithm>
#include <cstdint>

namespace thumbnail {

Image scaleToFit(const Image& image, int pixels) {
    Image scaled;
    if (image.width <= 0 || image.height <= 0 || pixels <= 0) return scaled;
    const int longer = std::max(image.width, image.height);
    // The longer side becomes `pixels` and the other follows: 2048 by 512 fitted to 128 gives 128
    // by 32. At least one pixel is kept, since 2000 by 4 would otherwise round down to no rows.
    scaled.width = std::max(1, image.width * pixels / longer);
    scaled.height = std::max(1, image.height * pixels / longer);
    if (longer <= pixels) {
        scaled.width = image.width;
        scaled.height = image.height;
    }
    scaled.rgba.assign(static_cast<std::size_t>(scaled.width) * scaled.height * 4, 0);
    for (int y = 0; y < scaled.height; ++y) {
        // One block ends where the next begins, so no source row is skipped or counted twice: 10
        // rows shrunk to 4 split at 0, 2, 5 and 7.
        const int top = y * image.height / scaled.height;
        const int bottom = std::max(top + 1, (y + 1) * image.height / scaled.height);
        for (int x = 0; x < scaled.width; ++x) {
            const int left = x * image.width / scaled.width;
            const int right = std::max(left + 1, (x + 1) * image.width / scaled.width);
            // Colours weighted by their alpha, so the colour that transparent pixels
            // happen to hold does not darken or tint a model's edge.
            std::uint64_t sums[4] = {0, 0, 0, 0};
            for (int sy = top; sy < bottom; ++sy) {
                for (int sx = left; sx < right; ++sx) {
                    const unsigned char* p = &image.rgba[(static_cast<std::size_t>(sy) * image.width + sx) * 4];
                    for (int c = 0; c < 3; ++c) sums[c] += std::uint64_t(p[c]) * p[3];
                    sums[3] += p[3];
                }
            }
            const std::uint64_t count = std::uint64_t(bottom - top) * std::uint64_t(right - left);
            unsigned char* out = &scaled.rgba[(static_cast<std::size_t>(y) * scaled.width + x) * 4];
            // Half the divisor is added to round to nearest. An opaque pixel of red 200 averaged
            // with a fully transparent one gives red 200 and alpha 128.
            for (int c = 0; c < 3; ++c)
                out[c] = sums[3] == 0 ? 0 : static_cast<unsigned char>((sums[c] + sums[3] / 2) / sums[3]);
            out[3] = static_cast<unsigned char>((sums[3] + count / 2) / count);
        }
    }
    return scaled;
}

}  // namespace thumbnail
