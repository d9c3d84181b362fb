/*
 * Turns the PNG inside a 3MF package into a thumbnail, or returns nothing so that the renderer
 * draws the model instead.
 */
#include "thumbnail/PackagePicture.h"

#include <algorithm>
#include <atomic>

#include "thumbnail/ImageScaling.h"
#include "thumbnail/PngFile.h"
#include "viewer/BinaryStl.h"
#include "viewer/ThreeMfPackage.h"

namespace thumbnail {
namespace {

constexpr int kSmallestSide = 16;
constexpr int kLargestSide = 2048;
constexpr int kLongestRatio = 4;

// Relaxed order is enough, as the flag guards no other data.
std::atomic<bool> packagePictures{true};

}  // namespace

void usePackagePictures(bool use) {
    packagePictures.store(use, std::memory_order_relaxed);
}

bool packagePicturesUsed() {
    return packagePictures.load(std::memory_order_relaxed);
}

std::optional<Image> packagePicture(const std::string& modelPath, int pixels) {
    if (!packagePicturesUsed() || !hasExtension(modelPath, ".3mf")) return std::nullopt;
    const std::optional<std::string> png = threeMfThumbnailPng(modelPath);
    if (!png) return std::nullopt;
    // The limit goes to the PNG reader, so an oversized picture is refused while it is read.
    const std::optional<Image> picture = readPngBytes(*png, kLargestSide);
    if (!picture) return std::nullopt;
    const int shorter = std::min(picture->width, picture->height);
    const int longer = std::max(picture->width, picture->height);
    // 400 by 100 still passes, 401 by 100 does not.
    if (shorter < kSmallestSide || longer > kLongestRatio * shorter) return std::nullopt;
    return scaleToFit(*picture, pixels);
}

}  // namespace thumbnail
