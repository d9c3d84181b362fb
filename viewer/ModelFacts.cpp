/*
 * Reads a model on the CPU and boils the result down to an extent, counts and named files, which
 * two further functions turn into text. readModelFacts calls readModel and takes its counts from
 * whichever form came back: a direct read, a package, or pieces of an importer scene. All three
 * end in countDistinct, which hashes positions by their bits. For an OBJ the file is opened a
 * second time for its library names, while texture names come from the scene, which must still be
 * alive then. Nothing is kept between calls.
 */
#include "viewer/ModelFacts.h"

#include <assimp/scene.h>

#include <cstdio>
#include <cstring>

#include "core/PathParts.h"
#include "platform/Platform.h"
#include "viewer/ArchiveMember.h"
#include "viewer/Model.h"
#include "viewer/ModelReading.h"
#include "viewer/TextureLoading.h"

namespace {

// Hashing and comparing both go through these bits, so positions that compare equal also hash
// equal. A NaN matches another with the same bits, which a float comparison would never allow.
std::uint32_t bitsOf(float value) {
    value += 0.0f;  // -0 becomes +0
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t hashOf(const glm::vec3& p) {
    std::uint64_t h = bitsOf(p.x) * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ bitsOf(p.y) * 0xC2B2AE3D27D4EB4Full;
    h ^= (h >> 32) ^ bitsOf(p.z) * 0x165667B19E3779F9ull;
    return h ^ (h >> 31);
}

bool samePosition(const glm::vec3& a, const glm::vec3& b) {
    return bitsOf(a.x) == bitsOf(b.x) && bitsOf(a.y) == bitsOf(b.y) && bitsOf(a.z) == bitsOf(b.z);
}

// A model inside an archive finds its companions in the same archive.
bool isRegularFile(const std::string& path) {
    return platform::statusOf(path).kind == platform::EntryKind::RegularFile || archiveMemberSize(path).has_value();
}

NamedFile lookUp(const std::string& folder, const std::string& name) {
    return {name, isRegularFile(joinTexturePath(folder, name))};
}

// Also drops the "\r" that a CRLF line end leaves. Text of nothing but blanks gives "".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The importer does not keep the names of the material libraries, so the OBJ's
// "mtllib" lines are read here; each names one file (the rest of its line).
std::vector<std::string> materialLibraryNames(const std::string& path) {
    std::vector<std::string> names;
    platform::ReadableFile opened = platform::openRegularFile(path);
    std::string memberError;
    const std::optional<std::string> member =
        opened.file ? std::nullopt : readArchiveMemberAt(path, memberError);  // outlives the file read from it
    if (member) opened.file = platform::openBytes(*member);
    if (!opened.file) return names;
    char buffer[4096];
    bool lineStart = true;
    while (std::fgets(buffer, sizeof buffer, opened.file.get())) {
        // A line longer than the buffer arrives in parts of up to 4095 characters. Only the part
        // that begins a line is examined, so "mtllib " in the middle of a long line is not taken
        // for a statement.
        const bool wholeLineEnd = std::strchr(buffer, '\n') != nullptr;
        if (lineStart) {
            const std::string line = trimmed(buffer);
            if (line.compare(0, 7, "mtllib ") == 0 || line.compare(0, 7, "mtllib\t") == 0) {
                // Both accepted prefixes are 7 characters long. The rest is kept whole, so "mtllib
                // my parts.mtl" names the one file "my parts.mtl".
                const std::string name = trimmed(line.substr(7));
                if (!name.empty()) names.push_back(name);
            }
        }
        lineStart = wholeLineEnd;
    }
    return names;
}

// The same name may come from several materials or texture kinds; it is looked up on disk or in
// the archive only the first time.
void addTexturesOf(const aiScene& scene, const std::string& folder, ModelFacts& facts) {
    for (unsigned int m = 0; m < scene.mNumMaterials; ++m) {
        const aiMaterial& material = *scene.mMaterials[m];
        for (int type = aiTextureType_DIFFUSE; type <= aiTextureType_UNKNOWN; ++type) {
            const auto kind = static_cast<aiTextureType>(type);
            for (unsigned int i = 0; i < material.GetTextureCount(kind); ++i) {
                aiString name;
                if (material.GetTexture(kind, i, &name) != AI_SUCCESS) continue;
                bool known = false;
                for (const NamedFile& texture : facts.textures) known = known || texture.name == name.C_Str();
                if (!known) facts.textures.push_back(lookUp(folder, name.C_Str()));
            }
        }
    }
}

// Open addressing over indices into the positions: a fraction of the memory of a
// node set, and no sort of millions of points. The table has half as many slots
// again as there are positions.
template <typename PositionAt>
std::uint64_t countDistinct(std::size_t count, PositionAt positionAt) {
    // There is always at least one free slot, so the probing below ends: 10 positions get 16
    // slots, and none at all still get 1.
    const std::uint64_t size = count + count / 2 + 1;
    // Slots hold 32-bit indices, and this value is reserved, so no position may have it as its
    // index.
    constexpr std::uint32_t kFree = 0xFFFFFFFFu;
    std::vector<std::uint32_t> slots(size, kFree);
    std::uint64_t distinct = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const glm::vec3& position = positionAt(i);
        // The hash's high half scaled to the table: no division, any table size.
        std::uint64_t slot = ((hashOf(position) >> 32) * size) >> 32;
        // Steps on from the starting slot, wrapping at the end, until it meets an equal position
        // or a free slot. With 16 slots, a high half of 0x80000000 starts at slot 8. Only a free
        // slot means a new position.
        while (slots[slot] != kFree && !samePosition(positionAt(slots[slot]), position))
            slot = slot + 1 == size ? 0 : slot + 1;
        if (slots[slot] == kFree) {
            slots[slot] = static_cast<std::uint32_t>(i);
            ++distinct;
        }
    }
    return distinct;
}

// The three decimals stop the zero trimming at the point: 20 goes "20.000", "20.", "20". A tiny
// negative such as -0.0001 ends as "-0" and is returned as "0".
std::string number(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(value));
    std::string result = text;
    result.erase(result.find_last_not_of('0') + 1);
    if (!result.empty() && result.back() == '.') result.pop_back();
    return result == "-0" ? "0" : result;
}

}  // namespace

std::uint64_t distinctPositions(const std::vector<glm::vec3>& positions) {
    // The spelled-out return type keeps the lambda from returning a copy of the position at every
    // probe.
    return countDistinct(positions.size(), [&](std::size_t i) -> const glm::vec3& { return positions[i]; });
}

std::string modelUnit(const std::string& path) {
    return hasStlExtension(path) || hasExtension(path, ".3mf") ? "mm" : "units";
}

ModelFacts readModelFacts(const std::string& path) {
    ModelFacts facts;
    facts.unit = modelUnit(path);
    const ModelReadResult read = readModel(path);
    // After a failure only the unit and the failure line are set; `empty` stays true and the
    // counts stay 0.
    if (!read.failure.empty()) {
        facts.failure = read.failure;
        return facts;
    }
    facts.empty = read.bounds.empty();
    if (!facts.empty) facts.extent = read.bounds.max - read.bounds.min;

    if (read.direct) {
        const std::vector<PackedVertex>& corners = read.direct->vertices;
        // A direct read has no indices: every three corners make a triangle. Two triangles sharing
        // an edge are 6 corners, 2 triangles and 4 distinct vertices.
        facts.triangles = corners.size() / 3;
        // Moved by one offset, positions that differ stay apart but for rounding.
        facts.vertices =
            countDistinct(corners.size(), [&](std::size_t i) -> const glm::vec3& { return corners[i].position; });
    } else if (read.package) {
        // Gathered over all pieces before counting, so a position that two pieces share counts
        // once. Plain and coloured corners are kept in separate lists, and both are needed.
        std::vector<glm::vec3> positions;
        for (const ThreeMfPiece& piece : read.package->pieces) {
            facts.triangles += piece.indices.size() / 3;
            for (const PackedVertex& vertex : piece.vertices) positions.push_back(vertex.position);
            for (const ColouredVertex& vertex : piece.coloured) positions.push_back(vertex.position);
        }
        facts.vertices = distinctPositions(positions);
    } else {
        std::vector<glm::vec3> positions;  // of all meshes, as the file gives them
        // A mesh used by several nodes has a piece for each use: its triangles count every time,
        // its positions once, since no node transform is applied here.
        for (const ModelReadResult::Piece& piece : read.pieces) {
            facts.triangles += triangleCount(piece.geometry);
            for (unsigned int v = 0; v < piece.mesh->mNumVertices; ++v) {
                const aiVector3D& p = piece.mesh->mVertices[v];
                positions.emplace_back(p.x, p.y, p.z);
            }
        }
        facts.vertices = distinctPositions(positions);
    }

    if (hasExtension(path, ".obj")) {
        facts.namesFiles = true;
        const std::string folder(folderOfPath(path));
        // Names are looked up relative to the model's own folder. A library named on two lines is
        // listed twice, unlike a texture.
        for (const std::string& name : materialLibraryNames(path))
            facts.materialLibraries.push_back(lookUp(folder, name));
        if (read.scene) addTexturesOf(*read.scene, folder, facts);
    }
    return facts;
}

std::string extentText(const ModelFacts& facts) {
    // A failed read also leaves `empty` set and gives this text, so `failure` is what tells the
    // two apart.
    if (facts.empty) return "none (no vertices)";
    return "X " + number(facts.extent.x) + " \u00d7 Y " + number(facts.extent.y) + " \u00d7 Z " +
           number(facts.extent.z) + " " + facts.unit;
}

std::string namedFilesText(const std::vector<NamedFile>& files) {
    // An empty list reads the same for a model that is not an OBJ; `namesFiles` tells whether the
    // lists apply.
    if (files.empty()) return "none";
    std::string text;
    for (const NamedFile& file : files)
        text += (text.empty() ? "" : ", ") + file.name + (file.found ? " (found)" : " (missing)");
    return text;
}
