// PLY and 3MF files read as the pane reads them, without a GL context.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
#include "viewer/ModelReading.h"
#include "viewer/ZipGuard.h"

#include <zlib.h>

namespace {

using namespace fixtures;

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

// Writes the file into the folder and reads it as the pane does, its lines kept from the console.
ModelReadResult writeAndRead(const TempDir& dir, const std::string& name, const std::string& content) {
    writeFile(dir.path() / name, content);
    ConsoleCapture quiet;
    return readModel(dir.str(name));
}

std::string twoObjectModel() {
    return threeMfModel(tetrahedronObject(1, 0.0f) + tetrahedronObject(2, 100.0f), 2);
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
        const ModelReadResult read = writeAndRead(dir, c.name, c.content);
        EXPECT_EQ(read.failure, "");
        EXPECT_EQ(read.package ? read.package->pieces.size() : read.pieces.size(), c.pieces);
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
    const bool direct = fixtures::kDirectThreeMfReader;
    const struct {
        const char* name;
        std::string content;
        const char* says;
    } cases[] = {
        {"lying-binary.ply", lyingBinary, "ERROR::ASSIMP::"},
        {"lying-ascii.ply", lyingAscii, "ERROR::ASSIMP::"},
        {"garbage-entries.3mf",
         storedZip({{"[Content_Types].xml", "\x01\x02 not xml <<"}, {"3D/3dmodel.model", std::string(4096, '\xA5')}}),
         direct ? "ERROR::3MF::part /3D/3dmodel.model line 1: not well-formed" : "ERROR::ASSIMP::"},
        {"garbage-model.3mf", threeMf("<model><resources><object id=\"1\"><mesh><vertices><vertex x="),
         direct ? "ERROR::3MF::part /3D/3dmodel.model line 1: unclosed token" : "ERROR::ASSIMP::"},
        {"not-a-zip.3mf", "PK\x03\x04 this is no archive at all",
         direct ? "ERROR::3MF::package cannot be read: " : "ERROR::ASSIMP::"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelReadResult read = writeAndRead(dir, c.name, c.content);
        EXPECT_EQ(read.failure.rfind(c.says, 0), 0u) << read.failure;
        EXPECT_TRUE(read.pieces.empty());
        EXPECT_FALSE(read.package);
    }
}

namespace {

// `bytes` zero bytes deflated as a zip entry holds them (raw deflate, no zlib header).
std::string deflatedZeros(std::size_t bytes) {
    const std::string zeros(bytes, '\0');
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string packed(deflateBound(&stream, zeros.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    stream.avail_in = static_cast<uInt>(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

std::string threeMfAround(const ZipEntry& model) {
    return zipArchive({storedEntry("[Content_Types].xml", "<Types/>"), model});
}

}  // namespace

// A 3MF whose entries unpack to far more than a model holds is refused from its
// directory, before anything is inflated; a directory that understates what an
// entry inflates to gets no more than it states.
TEST(ModelFormats, ZipBombsAreRefusedBeforeTheyUnpack) {
    TempDir dir;
    const std::size_t zeros = std::size_t{64} << 20;
    const std::string packedZeros = deflatedZeros(zeros);      // about a thousand to one
    const std::string nearLimit(kZipRatioFloor * 4 + 1, 'x');  // stored: counts as packing 1/100 of what it says
    std::vector<ZipEntry> manyParts;
    for (int part = 0; part < 3; ++part)
        manyParts.push_back({"3D/part" + std::to_string(part) + ".model", nearLimit, 0,
                             static_cast<std::uint32_t>(kZipRatioLimit * nearLimit.size()), 0});
    struct {
        const char* name;
        std::string content;
        std::string says;  // how the refusal starts
    } cases[] = {
        {"deflated.3mf", threeMfAround({"3D/3dmodel.model", packedZeros, 8, static_cast<std::uint32_t>(zeros), 0}),
         "ERROR::3MF::archive entry 3D/3dmodel.model unpacks "},
        {"declares-4g.3mf", threeMfAround({"3D/3dmodel.model", "tiny", 8, 0xFFFFFFF0u, 0}),
         "ERROR::3MF::archive entry 3D/3dmodel.model unpacks 4 bytes to 4294967280, more than 100 times as many"},
        {"many-parts.3mf", zipArchive(manyParts), "ERROR::3MF::archive unpacks to more than 1073741824 bytes"},
        {"zip64.3mf", threeMfAround({"3D/3dmodel.model", std::string(1024, 'x'), 8, 0, 0, std::uint64_t{2} << 20}),
         "ERROR::3MF::archive entry 3D/3dmodel.model unpacks 1024 bytes to 2097152, more than 100 times as many"},
        // Inflating stops where the directory's size is passed (the importer's unzip
        // inflates no more than that either, and finds no model in it).
        {"understated.3mf", threeMfAround({"3D/3dmodel.model", packedZeros, 8, 1000, 0}),
         fixtures::kDirectThreeMfReader
             ? "ERROR::3MF::package cannot be read: 3D/3dmodel.model unpacks to more than 1000 bytes"
             : "ERROR::ASSIMP::"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelReadResult read = writeAndRead(dir, c.name, c.content);
        EXPECT_EQ(read.failure.rfind(c.says, 0), 0u) << read.failure;
        EXPECT_FALSE(read.package);
    }
}

TEST(ModelFormats, ZipDirectoryWithinTheLimitsPasses) {
    TempDir dir;
    writeFile(dir.path() / "two.3mf", threeMf(twoObjectModel()));
    writeFile(dir.path() / "not-a-zip.3mf", "no archive");
    const std::string packed = deflatedZeros(kZipRatioFloor);  // any ratio at the floor passes
    writeFile(dir.path() / "small.3mf",
              threeMfAround({"3D/3dmodel.model", packed, 8, static_cast<std::uint32_t>(kZipRatioFloor), 0}));
    // Sizes in a zip64 extra field are the ones that count, not the markers before them.
    writeFile(dir.path() / "zip64.3mf",
              threeMfAround({"3D/3dmodel.model", std::string(1000, 'x'), 0, 0, 0, std::uint64_t{1000}}));
    for (const char* name : {"two.3mf", "not-a-zip.3mf", "small.3mf", "zip64.3mf"})
        EXPECT_EQ(zipArchiveProblem(dir.str(name)), "") << name;
}
