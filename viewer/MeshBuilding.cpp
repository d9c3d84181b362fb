#include "viewer/MeshBuilding.h"
#include "core/Console.h"

#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

glm::vec3 toVec3(const aiVector3D& v) {
    return {v.x, v.y, v.z};
}

void addMeshesOfNode(const aiNode& node, const aiScene& scene, std::vector<bool>& counted, Bounds& bounds) {
    for (unsigned int i = 0; i < node.mNumMeshes; ++i) {
        const unsigned int index = node.mMeshes[i];
        if (index >= scene.mNumMeshes || counted[index]) continue;
        counted[index] = true;
        const aiMesh& mesh = *scene.mMeshes[index];
        for (unsigned int v = 0; v < mesh.mNumVertices; ++v) bounds.add(toVec3(mesh.mVertices[v]));
    }
    for (unsigned int c = 0; c < node.mNumChildren; ++c) addMeshesOfNode(*node.mChildren[c], scene, counted, bounds);
}

// Flat normal of a triangle, or false when its corners are equal or in a line (the
// normalised cross product would be 0/0, or a direction made of rounding noise).
bool faceNormal(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2, glm::vec3& normal) {
    const glm::vec3 edge1 = p1 - p0;
    const glm::vec3 edge2 = p2 - p0;
    const glm::vec3 cross = glm::cross(edge1, edge2);
    const float length = std::sqrt(cross.x * cross.x + cross.y * cross.y + cross.z * cross.z);
    const float scale = glm::length(edge1) * glm::length(edge2);
    if (!std::isfinite(length) || !(length > 1e-6f * scale)) return false;
    normal = cross / length;
    return true;
}

// Hash of a record's bytes; the records have no padding, so equal bytes are equal corners.
template <typename Record>
std::uint32_t recordHash(const Record& record) {
    static_assert(sizeof(Record) % sizeof(std::uint32_t) == 0, "records are whole words");
    std::uint32_t words[sizeof(Record) / sizeof(std::uint32_t)];
    std::memcpy(words, &record, sizeof(Record));
    std::uint64_t hash = 0x9e3779b97f4a7c15ull;
    for (std::uint32_t word : words) hash = (hash ^ word) * 0xff51afd7ed558ccdull;
    return std::uint32_t(hash >> 32);
}

// Open-addressing table of vertex positions in a list, keyed by the record's bytes;
// it doubles at half full.
template <typename Record>
class CornerTable {
public:
    explicit CornerTable(const std::vector<Record>& vertices) : vertices(vertices) {}
    // The position of an equal record already in the table, or `at` after adding it.
    std::uint32_t findOrAdd(const Record& record, std::uint32_t at) {
        std::uint32_t& slot = slotOf(record);
        if (slot != emptySlot) return slot;
        slot = at;
        if (2 * ++held > slots.size()) grow();
        return at;
    }
    std::size_t size() const { return held; }

private:
    static constexpr std::uint32_t emptySlot = ~std::uint32_t(0);

    std::uint32_t& slotOf(const Record& record) {
        const std::size_t mask = slots.size() - 1;
        std::size_t slot = recordHash(record) & mask;
        while (slots[slot] != emptySlot && std::memcmp(&vertices[slots[slot]], &record, sizeof(Record)) != 0)
            slot = (slot + 1) & mask;
        return slots[slot];
    }
    void grow() {
        std::vector<std::uint32_t> old(2 * slots.size(), emptySlot);
        old.swap(slots);
        for (std::uint32_t at : old)
            if (at != emptySlot) slotOf(vertices[at]) = at;
    }

    const std::vector<Record>& vertices;
    std::vector<std::uint32_t> slots = std::vector<std::uint32_t>(1024, emptySlot);
    std::size_t held = 0;
};

// True when the first corners repeat often enough to be worth sharing: a mesh whose
// corners each take their face's own flat normal shares almost none, and the whole
// pass would only cost time.
template <typename Record>
bool cornersRepeat(const std::vector<Record>& vertices) {
    const std::size_t probe = std::min<std::size_t>(vertices.size(), 1 << 16);
    CornerTable<Record> table(vertices);
    for (std::size_t v = 0; v < probe; ++v) table.findOrAdd(vertices[v], std::uint32_t(v));
    return table.size() * 16 <= probe * 15;
}

// Keeps one vertex for each distinct corner (the same bytes: position, normal and
// texture coordinates) and points the indices at it, so corners that faces share are
// fetched and shaded once. The importer gives one vertex a face corner even where the
// file shares them. First uses keep their order, so the kept vertices move only towards
// the front of the list, and it is compacted in place.
template <typename Record>
void shareEqualCorners(std::vector<Record>& vertices, std::vector<unsigned int>& indices) {
    const std::size_t count = vertices.size();
    if (count < 2 || !cornersRepeat(vertices)) return;
    CornerTable<Record> table(vertices);
    std::vector<std::uint32_t> kept(count);  // the vertex that each old one became
    std::uint32_t distinct = 0;
    for (std::size_t v = 0; v < count; ++v) {
        // Moved to the front first, where the table finds it if it is added (what was
        // there before has been looked up already).
        if (distinct != v) vertices[distinct] = vertices[v];
        kept[v] = table.findOrAdd(vertices[distinct], distinct);
        if (kept[v] == distinct) ++distinct;
    }
    if (distinct == count) return;
    vertices.resize(distinct);
    vertices.shrink_to_fit();
    // An index past the list (a malformed file) stays past it.
    for (unsigned int& index : indices) index = index < count ? kept[index] : index;
}

}  // namespace

void Bounds::add(const glm::vec3& point) {
    if (empty()) {
        min = max = point;
    } else {
        min = glm::min(min, point);
        max = glm::max(max, point);
    }
}

glm::vec3 Bounds::centre() const {
    return empty() ? glm::vec3(0.0f) : (min + max) * 0.5f;
}

float Bounds::radius() const {
    return empty() ? 0.0f : glm::length(max - min) * 0.5f;
}

Bounds sceneBounds(const aiScene& scene) {
    Bounds bounds;
    if (!scene.mRootNode) return bounds;
    std::vector<bool> counted(scene.mNumMeshes, false);
    addMeshesOfNode(*scene.mRootNode, scene, counted, bounds);
    return bounds;
}

void announceRecalculatedNormals() {
    console::out("Mesh has no normals. Recalculating normals...");
}

MeshGeometry buildMeshGeometry(const aiMesh& mesh, const glm::vec3& centre, bool announce, bool forUpload) {
    MeshGeometry geometry;
    const bool hasNormals = mesh.mNormals != nullptr && mesh.mNumVertices > 0;
    const aiVector3D* texCoords = mesh.mTextureCoords[0];
    geometry.hasTexCoords = texCoords != nullptr;
    // Straight into the record it is uploaded in: no list of twice the size on the way.
    const bool packedNow = forUpload && !texCoords;

    // Each vertex is made complete and then appended, so the large list is written once.
    if (packedNow) {
        geometry.packed.reserve(mesh.mNumVertices);
        for (unsigned int i = 0; i < mesh.mNumVertices; ++i)
            geometry.packed.push_back(
                {toVec3(mesh.mVertices[i]) - centre, hasNormals ? packNormal(toVec3(mesh.mNormals[i])) : 0u});
    } else {
        geometry.vertices.reserve(mesh.mNumVertices);
        for (unsigned int i = 0; i < mesh.mNumVertices; ++i) {
            Vertex vertex{};  // every field starts at zero
            vertex.position = toVec3(mesh.mVertices[i]) - centre;
            if (hasNormals) vertex.normal = toVec3(mesh.mNormals[i]);
            if (texCoords) vertex.texCoords = {texCoords[i].x, texCoords[i].y};
            geometry.vertices.push_back(vertex);
        }
    }

    // Only triangles go into the list that is drawn as triangles: a point or a line
    // among them would shift every later corner and tear the model.
    std::size_t indexCount = 0;
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const unsigned int corners = mesh.mFaces[f].mNumIndices;
        if (corners >= 3) indexCount += 3 * std::size_t(corners - 2);
    }
    geometry.indices.reserve(indexCount);
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        for (unsigned int c = 2; c < face.mNumIndices; ++c)
            geometry.indices.insert(geometry.indices.end(), {face.mIndices[0], face.mIndices[c - 1], face.mIndices[c]});
    }

    if (!hasNormals) {
        geometry.normalsRecalculated = true;
        if (announce) announceRecalculatedNormals();
        // Packed for upload, such a mesh is lit from its surface and keeps no normal.
        if (packedNow) return geometry;
        std::vector<Vertex>& vertices = geometry.vertices;
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            if (face.mNumIndices < 3) continue;  // points and lines have no face normal
            const unsigned int i0 = face.mIndices[0];
            const unsigned int i1 = face.mIndices[1];
            const unsigned int i2 = face.mIndices[2];
            const std::size_t count = vertices.size();
            if (i0 >= count || i1 >= count || i2 >= count) continue;  // a malformed file's face
            glm::vec3 normal;
            if (!faceNormal(vertices[i0].position, vertices[i1].position, vertices[i2].position, normal)) continue;
            vertices[i0].normal = vertices[i1].normal = vertices[i2].normal = normal;
        }
    }
    return geometry;
}

void packForUpload(MeshGeometry& geometry) {
    std::vector<unsigned int>& indices = geometry.indices;
    // Without triangles there is nothing to draw; an empty list would draw the points
    // and lines' own vertices as triangles.
    if (indices.empty()) {
        std::vector<Vertex>().swap(geometry.vertices);
        std::vector<PackedVertex>().swap(geometry.packed);
    }
    // Flat normals need no vertex of their own per face: a program lights each pixel by
    // the plane of its triangle, so the corners of neighbouring faces can be shared.
    // A textured mesh keeps its corners' normals (that program reads no texture).
    if (geometry.normalsRecalculated && !geometry.hasTexCoords) {
        for (Vertex& vertex : geometry.vertices) vertex.normal = glm::vec3(0.0f);
        geometry.facesFromSurface = true;
    }
    // Packed first, so that corners whose normals pack alike are shared as well.
    if (!geometry.packed.empty()) {
        shareEqualCorners(geometry.packed, indices);
    } else if (!geometry.hasTexCoords) {
        geometry.packed.reserve(geometry.vertices.size());
        for (const Vertex& vertex : geometry.vertices)
            geometry.packed.push_back({vertex.position, packNormal(vertex.normal)});
        std::vector<Vertex>().swap(geometry.vertices);
        shareEqualCorners(geometry.packed, indices);
    } else {
        shareEqualCorners(geometry.vertices, indices);
    }
    const std::size_t vertexCount = geometry.hasTexCoords ? geometry.vertices.size() : geometry.packed.size();
    bool inOrder = indices.size() == vertexCount;
    for (std::size_t i = 0; inOrder && i < indices.size(); ++i) inOrder = indices[i] == i;
    if (inOrder) std::vector<unsigned int>().swap(indices);
}

std::size_t triangleCount(const MeshGeometry& geometry) {
    if (!geometry.indices.empty()) return geometry.indices.size() / 3;
    return (geometry.packed.empty() ? geometry.vertices.size() : geometry.packed.size()) / 3;
}
