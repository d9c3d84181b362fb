// Model files generated inside the tests: binary STL boxes and PNG textures.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb_image_write.h>

namespace fixtures {

struct Triangle {
    float corners[3][3];
};

// The twelve triangles of an axis-aligned box from `low` to `high`, wound outwards.
inline std::vector<Triangle> boxTriangles(const float low[3], const float high[3]) {
    const float x0 = low[0], y0 = low[1], z0 = low[2], x1 = high[0], y1 = high[1], z1 = high[2];
    const float p[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {3, 6, 2}, {3, 7, 6}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
    std::vector<Triangle> triangles;
    for (const auto& face : faces) {
        Triangle t{};
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) t.corners[c][a] = p[face[c]][a];
        triangles.push_back(t);
    }
    return triangles;
}

inline void writeBinaryStl(const std::string& path, const std::vector<Triangle>& triangles) {
    std::ofstream out(path, std::ios::binary);
    char header[80] = "generated box";
    out.write(header, sizeof header);
    const std::uint32_t count = static_cast<std::uint32_t>(triangles.size());
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (const Triangle& t : triangles) {
        const float* a = t.corners[0];
        const float* b = t.corners[1];
        const float* c = t.corners[2];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float normal[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
        for (float& component : normal) component = length > 0 ? component / length : 0.0f;
        out.write(reinterpret_cast<const char*>(normal), sizeof normal);
        out.write(reinterpret_cast<const char*>(t.corners), sizeof t.corners);
        const std::uint16_t attributes = 0;
        out.write(reinterpret_cast<const char*>(&attributes), 2);
    }
}

// A cube of the given edge with one corner at `origin` (far from 0, so centring matters).
inline void writeCubeStl(const std::string& path, float edge, float origin = 100.0f) {
    const float low[3] = {origin, origin, origin};
    const float high[3] = {origin + edge, origin + edge, origin + edge};
    writeBinaryStl(path, boxTriangles(low, high));
}

// A well-formed binary STL of `count` facets that are all zero: a large model for
// reads that are stopped, written in no time as a sparse file.
inline void writeZeroStl(const std::string& path, std::uint32_t count) {
    {
        std::ofstream out(path, std::ios::binary);
        char header[80] = "zero facets";
        out.write(header, sizeof header);
        out.write(reinterpret_cast<const char*>(&count), 4);
    }
    std::filesystem::resize_file(path, 84 + 50 * std::uintmax_t(count));
}

// An 8-bit PNG image, rows top to bottom, tightly packed.
inline void writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& pixels,
                     int channels) {
    stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels);
}

}  // namespace fixtures
