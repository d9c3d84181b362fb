// PLY and 3MF files read as the pane reads them, without a GL context.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/TestSupport.h"
#include "viewer/ModelReading.h"

namespace {

// Two tetrahedra spanning 0..10 × 0..20 × 0..30, the second moved 100 along X.
const char* const kPlyHeader =
    "element vertex 4\n"
    "property float x\nproperty float y\nproperty float z\n"
    "element face 2\n"
    "property list uchar int vertex_indices\n"
    "end_header\n";
const float kCorners[4][3] = {{0, 0, 0}, {10, 0, 0}, {0, 20, 0}, {0, 0, 30}};
const int kFaces[2][3] = {{0, 1, 2}, {0, 1, 3}};

std::string asciiPly() {
    std::string text = std::string("ply\nformat ascii 1.0\n") + kPlyHeader;
    for (const auto& c : kCorners)
        text += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    for (const auto& f : kFaces)
        text += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
    return text;
}

template <typename T>
void appendBytes(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));  // the test machines are little-endian, as the header says
    out.append(bytes, sizeof(T));
}

std::string binaryPly() {
    std::string data = std::string("ply\nformat binary_little_endian 1.0\n") + kPlyHeader;
    for (const auto& c : kCorners)
        for (const float v : c) appendBytes(data, v);
    for (const auto& f : kFaces) {
        appendBytes(data, std::uint8_t{3});
        for (const int i : f) appendBytes(data, std::int32_t{i});
    }
    return data;
}

std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive of uncompressed entries, in the given order.
std::string storedZip(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string archive;
    std::string directory;
    for (const auto& [name, content] : entries) {
        const auto offset = static_cast<std::uint32_t>(archive.size());
        const auto size = static_cast<std::uint32_t>(content.size());
        const auto nameLength = static_cast<std::uint16_t>(name.size());
        const std::uint32_t crc = crc32(content);
        appendBytes(archive, std::uint32_t{0x04034b50});
        for (const std::uint16_t v : {20, 0, 0, 0, 0}) appendBytes(archive, v);  // version, flags, stored, time, date
        for (const std::uint32_t v : {crc, size, size}) appendBytes(archive, v);
        for (const std::uint16_t v : {nameLength, std::uint16_t{0}}) appendBytes(archive, v);
        archive += name + content;

        appendBytes(directory, std::uint32_t{0x02014b50});
        for (const std::uint16_t v : {20, 20, 0, 0, 0, 0}) appendBytes(directory, v);
        for (const std::uint32_t v : {crc, size, size}) appendBytes(directory, v);
        for (const std::uint16_t v :
             {nameLength, std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0}, std::uint16_t{0}})
            appendBytes(directory, v);
        for (const std::uint32_t v : {std::uint32_t{0}, offset}) appendBytes(directory, v);
        directory += name;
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

std::string tetrahedronObject(int id, float shiftX) {
    std::string text = "<object id=\"" + std::to_string(id) + "\" type=\"model\"><mesh><vertices>";
    for (const auto& c : kCorners) {
        text += "<vertex x=\"" + std::to_string(c[0] + shiftX) + "\" y=\"" + std::to_string(c[1]) + "\" z=\"" +
                std::to_string(c[2]) + "\"/>";
    }
    text += "</vertices><triangles>";
    for (const auto& f : kFaces) {
        text += "<triangle v1=\"" + std::to_string(f[0]) + "\" v2=\"" + std::to_string(f[1]) + "\" v3=\"" +
                std::to_string(f[2]) + "\"/>";
    }
    return text + "</triangles></mesh></object>";
}

std::string threeMf(const std::string& model) {
    return storedZip({
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>"
         "</Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
         "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/></Relationships>"},
        {"3D/3dmodel.model", model},
    });
}

std::string twoObjectModel() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<model unit=\"millimeter\" xml:lang=\"en-US\" "
           "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"><resources>" +
           tetrahedronObject(1, 0.0f) + tetrahedronObject(2, 100.0f) +
           "</resources><build><item objectid=\"1\"/><item objectid=\"2\"/></build></model>";
}

}  // namespace

TEST(ModelFormats, PlyAndThreeMfLoadWithTheirBounds) {
    TempDir dir;
    struct {
        const char* name;
        std::string content;
        glm::vec3 max;
        std::size_t pieces;
    } cases[] = {
        {"ascii.ply", asciiPly(), {10, 20, 30}, 1},
        {"binary.PLY", binaryPly(), {10, 20, 30}, 1},
        {"two.3mf", threeMf(twoObjectModel()), {110, 20, 30}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path() / c.name, c.content);
        ConsoleCapture quiet;
        const ReadModel read = readModel(dir.str(c.name));
        quiet.stop();
        EXPECT_EQ(read.failure, "");
        EXPECT_EQ(read.pieces.size(), c.pieces);
        EXPECT_EQ(read.bounds.min, glm::vec3(0.0f));
        EXPECT_EQ(read.bounds.max, c.max);
    }
}

TEST(ModelFormats, BrokenPlyAndThreeMfFailToLoad) {
    TempDir dir;
    std::string lyingBinary = binaryPly();
    lyingBinary.replace(lyingBinary.find("vertex 4"), 8, "vertex 4000000");
    std::string lyingAscii = asciiPly();
    lyingAscii.replace(lyingAscii.find("face 2"), 6, "face 9");
    const std::pair<const char*, std::string> cases[] = {
        {"lying-binary.ply", lyingBinary},
        {"lying-ascii.ply", lyingAscii},
        {"garbage-entries.3mf",
         storedZip({{"[Content_Types].xml", "\x01\x02 not xml <<"}, {"3D/3dmodel.model", std::string(4096, '\xA5')}})},
        {"garbage-model.3mf", threeMf("<model><resources><object id=\"1\"><mesh><vertices><vertex x=")},
        {"not-a-zip.3mf", "PK\x03\x04 this is no archive at all"},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        writeFile(dir.path() / name, content);
        ConsoleCapture quiet;
        const ReadModel read = readModel(dir.str(name));
        quiet.stop();
        EXPECT_EQ(read.failure.rfind("ERROR::ASSIMP::", 0), 0u) << read.failure;
        EXPECT_TRUE(read.pieces.empty());
    }
}
