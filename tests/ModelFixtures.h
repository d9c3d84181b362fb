// Model files generated inside the tests: binary STL boxes, zip archives and 3MF
// packages, PNG textures.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <stb_image_write.h>

namespace fixtures {

struct Triangle {
    float corners[3][3];
};

// The eight corners of an axis-aligned box from `low` to `high`, and its twelve
// triangles as corner numbers, wound outwards.
struct Box {
    float corners[8][3];
    static constexpr int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                         {3, 6, 2}, {3, 7, 6}, {0, 4, 7}, {0, 7, 3}, {1, 2, 6}, {1, 6, 5}};
};

inline Box box(const float low[3], const float high[3]) {
    const float x0 = low[0], y0 = low[1], z0 = low[2], x1 = high[0], y1 = high[1], z1 = high[2];
    return Box{{{x0, y0, z0},
                {x1, y0, z0},
                {x1, y1, z0},
                {x0, y1, z0},
                {x0, y0, z1},
                {x1, y0, z1},
                {x1, y1, z1},
                {x0, y1, z1}}};
}

inline std::vector<Triangle> boxTriangles(const float low[3], const float high[3]) {
    const Box b = box(low, high);
    std::vector<Triangle> triangles;
    for (const auto& face : Box::faces) {
        Triangle t{};
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) t.corners[c][a] = b.corners[face[c]][a];
        triangles.push_back(t);
    }
    return triangles;
}

// The box as an OBJ: `preamble` (mtllib and usemtl lines, say) before its faces.
inline std::string boxObj(const float low[3], const float high[3], const std::string& preamble = "") {
    std::string text = preamble;
    for (const auto& c : box(low, high).corners)
        text += "v " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    for (const auto& f : Box::faces)
        text +=
            "f " + std::to_string(f[0] + 1) + " " + std::to_string(f[1] + 1) + " " + std::to_string(f[2] + 1) + "\n";
    return text;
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

// A square pyramid, `base` wide and `height` tall, its base across the `up` axis (1 for
// Y, 2 for Z) and its apex towards that axis' plus side, at 50 (away from the origin).
inline std::vector<Triangle> pyramidTriangles(float base, float height, int up) {
    const int a = 0, b = up == 2 ? 1 : 2;  // the two axes of the base
    const auto point = [&](float across, float along, float rise) {
        std::array<float, 3> p{50.0f, 50.0f, 50.0f};
        p[a] += across;
        p[b] += along;
        p[up] += rise;
        return p;
    };
    const float h = base / 2;
    const std::array<float, 3> apex = point(0, 0, height);
    const std::array<float, 3> corners[4] = {point(-h, -h, 0), point(h, -h, 0), point(h, h, 0), point(-h, h, 0)};
    const auto triangle = [](const std::array<float, 3>& p, const std::array<float, 3>& q,
                             const std::array<float, 3>& r) {
        Triangle t{};
        for (int i = 0; i < 3; ++i) {
            t.corners[0][i] = p[i];
            t.corners[1][i] = q[i];
            t.corners[2][i] = r[i];
        }
        return t;
    };
    std::vector<Triangle> triangles;
    for (int i = 0; i < 4; ++i) triangles.push_back(triangle(corners[i], corners[(i + 1) % 4], apex));
    triangles.push_back(triangle(corners[0], corners[2], corners[1]));
    triangles.push_back(triangle(corners[0], corners[3], corners[2]));
    return triangles;
}

template <typename T>
void appendBytes(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the test machines are little-endian, as the formats are
    out.append(bytes, sizeof(T));
}

inline std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// One entry of a zip archive as its headers give it: `data` as stored in the archive
// (packed by `method`: 0 stored, 8 deflated), `unpacked` the size the headers declare.
struct ZipEntry {
    std::string name;
    std::string data;
    std::uint16_t method = 0;
    std::uint32_t unpacked = 0;
    std::uint32_t crc = 0;
    // Non-zero: the central directory gives both sizes in a zip64 extra field, this
    // as the unpacked one, as streaming zip writers do.
    std::uint64_t zip64Unpacked = 0;
};

inline ZipEntry storedEntry(const std::string& name, const std::string& content) {
    return {name, content, 0, static_cast<std::uint32_t>(content.size()), crc32(content)};
}

// A zip archive of the entries, in the given order.
inline std::string zipArchive(const std::vector<ZipEntry>& entries) {
    std::string archive;
    std::string directory;
    for (const ZipEntry& entry : entries) {
        const auto offset = static_cast<std::uint32_t>(archive.size());
        const auto packed = static_cast<std::uint32_t>(entry.data.size());
        const auto nameLength = static_cast<std::uint16_t>(entry.name.size());
        appendBytes(archive, std::uint32_t{0x04034b50});
        for (const std::uint16_t v : {std::uint16_t{20}, std::uint16_t{0}, entry.method, std::uint16_t{0},
                                      std::uint16_t{0}})  // version, flags, method, time, date
            appendBytes(archive, v);
        for (const std::uint32_t v : {entry.crc, packed, entry.unpacked}) appendBytes(archive, v);
        for (const std::uint16_t v : {nameLength, std::uint16_t{0}}) appendBytes(archive, v);
        archive += entry.name + entry.data;

        std::string extra;
        if (entry.zip64Unpacked != 0) {
            for (const std::uint16_t v : {std::uint16_t{1}, std::uint16_t{16}}) appendBytes(extra, v);
            for (const std::uint64_t v : {entry.zip64Unpacked, std::uint64_t{packed}}) appendBytes(extra, v);
        }
        const std::uint32_t wide = 0xFFFFFFFFu;
        appendBytes(directory, std::uint32_t{0x02014b50});
        for (const std::uint16_t v :
             {std::uint16_t{20}, std::uint16_t{20}, std::uint16_t{0}, entry.method, std::uint16_t{0}, std::uint16_t{0}})
            appendBytes(directory, v);
        for (const std::uint32_t v : {entry.crc, extra.empty() ? packed : wide, extra.empty() ? entry.unpacked : wide})
            appendBytes(directory, v);
        for (const std::uint16_t v : {nameLength, static_cast<std::uint16_t>(extra.size()), std::uint16_t{0},
                                      std::uint16_t{0}, std::uint16_t{0}})
            appendBytes(directory, v);
        for (const std::uint32_t v : {std::uint32_t{0}, offset}) appendBytes(directory, v);
        directory += entry.name + extra;
    }
    const auto count = static_cast<std::uint16_t>(entries.size());
    const auto directoryStart = static_cast<std::uint32_t>(archive.size());
    archive += directory;
    appendBytes(archive, std::uint32_t{0x06054b50});
    for (const std::uint16_t v : {std::uint16_t{0}, std::uint16_t{0}, count, count}) appendBytes(archive, v);
    for (const std::uint32_t v : {static_cast<std::uint32_t>(directory.size()), directoryStart})
        appendBytes(archive, v);
    appendBytes(archive, std::uint16_t{0});
    return archive;
}

// A zip archive of uncompressed entries, in the given order.
inline std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<ZipEntry> stored;
    for (const auto& [name, content] : entries) stored.push_back(storedEntry(name, content));
    return zipArchive(stored);
}

// A 3MF package: its relationships name `root` as the model and, when given,
// `thumbnail` as its picture; then the entries (model parts, pictures) in order.
inline std::string threeMfPackage(const std::vector<std::pair<std::string, std::string>>& entries,
                                  const std::string& root = "/3D/3dmodel.model", const std::string& thumbnail = "") {
    std::string relationships =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Target=\"" +
        root +
        "\" Id=\"rel0\" "
        "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>";
    if (!thumbnail.empty())
        relationships += "<Relationship Target=\"" + thumbnail +
                         "\" Id=\"rel1\" "
                         "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail\"/>";
    relationships += "</Relationships>";
    std::vector<std::pair<std::string, std::string>> all = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
         "<Default Extension=\"png\" ContentType=\"image/png\"/>"
         "</Types>"},
        {"_rels/.rels", relationships},
    };
    all.insert(all.end(), entries.begin(), entries.end());
    return storedZip(all);
}

// A 3MF package around the model XML of its one model part.
inline std::string threeMf(const std::string& model) {
    return threeMfPackage({{"3D/3dmodel.model", model}});
}

// A model part: its unit, resources and build (the production extension's
// namespace bound to p, the materials extension's to m).
inline std::string threeMfPart(const std::string& resources, const std::string& build,
                               const std::string& unit = "millimeter") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"" + unit +
           "\" xml:lang=\"en-US\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\" "
           "xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\" "
           "xmlns:p=\"http://schemas.microsoft.com/3dmanufacturing/production/2015/06\">\n<resources>" +
           resources + "</resources>\n<build>" + build + "</build>\n</model>\n";
}

// A box from `low` to `high` as a 3MF mesh object; `attributes` go on the object,
// triangleAttributes(i) on its triangle i.
template <typename TriangleAttributes>
std::string boxObjectXml(int id, const float low[3], const float high[3], const std::string& attributes,
                         TriangleAttributes triangleAttributes) {
    std::string text = "<object id=\"" + std::to_string(id) + "\" type=\"model\" " + attributes + "><mesh><vertices>";
    for (const auto& c : box(low, high).corners)
        text += "<vertex x=\"" + std::to_string(c[0]) + "\" y=\"" + std::to_string(c[1]) + "\" z=\"" +
                std::to_string(c[2]) + "\"/>";
    text += "</vertices><triangles>";
    for (int f = 0; f < 12; ++f) {
        const auto& face = Box::faces[f];
        text += "<triangle v1=\"" + std::to_string(face[0]) + "\" v2=\"" + std::to_string(face[1]) + "\" v3=\"" +
                std::to_string(face[2]) + "\" " + triangleAttributes(f) + "/>";
    }
    return text + "</triangles></mesh></object>";
}

inline std::string boxObjectXml(int id, const float low[3], const float high[3], const std::string& attributes = "") {
    return boxObjectXml(id, low, high, attributes, [](int) { return std::string(); });
}

// A cube from 0 to `edge` on each axis as a 3MF mesh object.
inline std::string cubeObjectXml(int id, float edge, const std::string& attributes = "") {
    const float low[3] = {0, 0, 0};
    const float high[3] = {edge, edge, edge};
    return boxObjectXml(id, low, high, attributes);
}

// The cube of `edge` mm whose faces are red (+/-Z), green (+/-Y) and blue (+/-X),
// through base materials and a colour group.
inline std::string colouredCubeThreeMf(float edge) {
    const float low[3] = {0, 0, 0};
    const float high[3] = {edge, edge, edge};
    // Box::faces: 0-3 the Z faces, 4-7 the Y faces, 8-11 the X faces.
    const std::string resources =
        "<basematerials id=\"1\"><base name=\"red\" displaycolor=\"#FF0000\"/>"
        "<base name=\"green\" displaycolor=\"#00FF00FF\"/></basematerials>"
        "<m:colorgroup id=\"2\"><m:color color=\"#0000FF\"/></m:colorgroup>" +
        boxObjectXml(3, low, high, "pid=\"1\" pindex=\"0\"", [](int face) {
            if (face < 4) return std::string();
            if (face < 8) return std::string("p1=\"1\"");
            return std::string("pid=\"2\" p1=\"0\"");
        });
    return threeMf(threeMfPart(resources, "<item objectid=\"3\"/>"));
}

// The model XML of a 3MF around the objects' XML, each built once.
inline std::string threeMfModel(const std::string& objects, int count) {
    std::string build;
    for (int id = 1; id <= count; ++id) build += "<item objectid=\"" + std::to_string(id) + "\"/>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<model unit=\"millimeter\" xml:lang=\"en-US\" "
           "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>" +
           objects + "</resources><build>" + build + "</build></model>";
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

// An RGB PNG of one colour, as bytes (stb_image_write's implementation is the test program's).
inline std::string pngBytes(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), {r, g, b});
    std::string bytes;
    stbi_write_png_to_func([](void* context, void* data,
                              int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); },
                           &bytes, width, height, 3, pixels.data(), width * 3);
    return bytes;
}

// An 8-bit PNG image, rows top to bottom, tightly packed.
inline void writePng(const std::string& path, int width, int height, const std::vector<unsigned char>& pixels,
                     int channels) {
    stbi_write_png(path.c_str(), width, height, channels, pixels.data(), width * channels);
}

}  // namespace fixtures
