// Model files the benchmarks generate: a wavy surface of a given number of
// triangles as binary STL, ASCII STL and OBJ.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

// Hands each of the first `triangles` triangles of a wavy surface to visit,
// as nine floats (three corners); both STL writers draw the same surface.
template <typename Visit>
void forEachSurfaceTriangle(std::uint32_t triangles, Visit visit) {
    const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(triangles / 2.0)));
    auto height = [](float x, float y) { return 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f); };
    std::uint32_t written = 0;
    for (std::uint32_t row = 0; row < side && written < triangles; ++row) {
        for (std::uint32_t col = 0; col < side && written < triangles; ++col) {
            const float x0 = float(col), x1 = float(col + 1), y0 = float(row), y1 = float(row + 1);
            const float quad[2][9] = {{x0, y0, height(x0, y0), x1, y0, height(x1, y0), x1, y1, height(x1, y1)},
                                      {x0, y0, height(x0, y0), x1, y1, height(x1, y1), x0, y1, height(x0, y1)}};
            for (int t = 0; t < 2 && written < triangles; ++t, ++written) visit(quad[t]);
        }
    }
}

// The unit normal of a triangle given as nine floats, as STL exporters write it
// for each facet (so corners of neighbouring facets differ, as in real files).
inline void facetNormal(const float* q, float normal[3]) {
    const float u[3] = {q[3] - q[0], q[4] - q[1], q[5] - q[2]};
    const float v[3] = {q[6] - q[0], q[7] - q[1], q[8] - q[2]};
    const float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int i = 0; i < 3; ++i) normal[i] = length > 0 ? n[i] / length : 0.0f;
}

// A wavy surface of about `triangles` triangles, written as a binary STL.
inline void writeStl(const std::string& path, std::uint32_t triangles) {
    std::ofstream out(path, std::ios::binary);
    char header[80] = "benchmark surface";
    out.write(header, sizeof header);
    out.write(reinterpret_cast<const char*>(&triangles), 4);
    forEachSurfaceTriangle(triangles, [&](const float* corners) {
        float normal[3];
        facetNormal(corners, normal);
        const std::uint16_t attributes = 0;
        out.write(reinterpret_cast<const char*>(normal), sizeof normal);
        out.write(reinterpret_cast<const char*>(corners), 9 * sizeof(float));
        out.write(reinterpret_cast<const char*>(&attributes), 2);
    });
}

// The same kind of surface as an OBJ with shared corners: with `normals`, each vertex
// brings the surface's own normal and the faces name it (`f a//a ...`), as exporters
// write smooth meshes; without, the reader makes flat normals, one a face.
inline void writeSurfaceObj(const std::string& path, std::uint32_t triangles, bool normals) {
    std::ofstream out(path);
    const auto side = static_cast<std::uint32_t>(std::ceil(std::sqrt(triangles / 2.0)));
    char line[96];
    for (std::uint32_t row = 0; row <= side; ++row) {
        for (std::uint32_t col = 0; col <= side; ++col) {
            const float x = float(col), y = float(row);
            std::snprintf(line, sizeof line, "v %g %g %g\n", x, y, 3.0f * std::sin(x * 0.05f) * std::cos(y * 0.07f));
            out << line;
            if (!normals) continue;
            // Minus the height's gradient, and 1 upwards.
            const float dx = 0.15f * std::cos(x * 0.05f) * std::cos(y * 0.07f);
            const float dy = -0.21f * std::sin(x * 0.05f) * std::sin(y * 0.07f);
            const float length = std::sqrt(dx * dx + dy * dy + 1.0f);
            std::snprintf(line, sizeof line, "vn %g %g %g\n", -dx / length, -dy / length, 1.0f / length);
            out << line;
        }
    }
    auto face = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        if (normals) {
            std::snprintf(line, sizeof line, "f %u//%u %u//%u %u//%u\n", a, a, b, b, c, c);
        } else {
            std::snprintf(line, sizeof line, "f %u %u %u\n", a, b, c);
        }
        out << line;
    };
    std::uint32_t written = 0;
    for (std::uint32_t row = 0; row < side && written < triangles; ++row) {
        for (std::uint32_t col = 0; col < side && written < triangles; ++col) {
            const std::uint32_t a = row * (side + 1) + col + 1, b = a + 1, c = a + side + 2, d = a + side + 1;
            face(a, b, c);
            if (++written < triangles) {
                face(a, c, d);
                ++written;
            }
        }
    }
}

// Flat: no normals in the file.
inline void writeObj(const std::string& path, std::uint32_t triangles) {
    writeSurfaceObj(path, triangles, false);
}

inline void writeSmoothObj(const std::string& path, std::uint32_t triangles) {
    writeSurfaceObj(path, triangles, true);
}

// The same kind of surface as an ASCII STL.
inline void writeAsciiStl(const std::string& path, std::uint32_t triangles) {
    std::ofstream out(path);
    out << "solid benchmark\n";
    char line[256];
    forEachSurfaceTriangle(triangles, [&](const float* q) {
        float n[3];
        facetNormal(q, n);
        std::snprintf(line, sizeof line,
                      "facet normal %g %g %g\nouter loop\nvertex %g %g %g\nvertex %g %g %g\nvertex %g %g "
                      "%g\nendloop\nendfacet\n",
                      n[0], n[1], n[2], q[0], q[1], q[2], q[3], q[4], q[5], q[6], q[7], q[8]);
        out << line;
    });
    out << "endsolid benchmark\n";
}
