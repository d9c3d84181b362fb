#include "viewer/MeshBuilding.h"
#include "core/Console.h"

#include <assimp/scene.h>

#include <cmath>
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

MeshGeometry buildMeshGeometry(const aiMesh& mesh, const glm::vec3& centre, bool announce) {
    MeshGeometry geometry;
    const bool hasNormals = mesh.mNormals != nullptr && mesh.mNumVertices > 0;
    const aiVector3D* texCoords = mesh.mTextureCoords[0];
    geometry.hasTexCoords = texCoords != nullptr;

    // Each vertex is made complete and then appended, so the large list is written once.
    geometry.vertices.reserve(mesh.mNumVertices);
    for (unsigned int i = 0; i < mesh.mNumVertices; ++i) {
        Vertex vertex{};  // every field starts at zero
        vertex.position = toVec3(mesh.mVertices[i]) - centre;
        if (hasNormals) vertex.normal = toVec3(mesh.mNormals[i]);
        if (texCoords) vertex.texCoords = {texCoords[i].x, texCoords[i].y};
        geometry.vertices.push_back(vertex);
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
    if (indices.empty()) std::vector<Vertex>().swap(geometry.vertices);
    bool inOrder = indices.size() == geometry.vertices.size();
    for (std::size_t i = 0; inOrder && i < indices.size(); ++i) inOrder = indices[i] == i;
    if (inOrder) std::vector<unsigned int>().swap(indices);
    if (geometry.hasTexCoords) return;
    geometry.packed.reserve(geometry.vertices.size());
    for (const Vertex& vertex : geometry.vertices)
        geometry.packed.push_back({vertex.position, packNormal(vertex.normal)});
    std::vector<Vertex>().swap(geometry.vertices);
}

std::size_t triangleCount(const MeshGeometry& geometry) {
    if (!geometry.indices.empty()) return geometry.indices.size() / 3;
    return (geometry.packed.empty() ? geometry.vertices.size() : geometry.packed.size()) / 3;
}
