// Turning Assimp scene data into the viewer's own vertex and index lists. CPU only:
// nothing here needs a GL context.
#pragma once

#include <glm/glm.hpp>

#include <vector>

#include "viewer/Mesh.h"

struct aiMesh;
struct aiScene;

// Axis-aligned box of the vertex positions; empty until a point is added.
struct Bounds {
    glm::vec3 min{1.0f, 1.0f, 1.0f};
    glm::vec3 max{-1.0f, -1.0f, -1.0f};
    bool empty() const { return min.x > max.x; }
    void add(const glm::vec3& point);
    glm::vec3 centre() const;
    // Radius of the sphere about the centre that encloses the box (0 when empty).
    float radius() const;
};

// Box of every mesh that the node tree reaches: the model's own box, so all its
// meshes can be moved by one offset and keep their places relative to each other.
Bounds sceneBounds(const aiScene& scene);

struct MeshGeometry {
    std::vector<Vertex> vertices;
    std::vector<PackedVertex> packed;  // instead of `vertices`, after packForUpload
    std::vector<unsigned int> indices;
    bool normalsRecalculated = false;  // the mesh brought none
    bool hasTexCoords = false;
    // Set by packForUpload for a mesh without texture coordinates whose normals were
    // recalculated: its normals are dropped and each face is lit by its own plane.
    bool facesFromSurface = false;
};

// Copies the mesh's vertices moved by -centre, the indices of its triangles (points and
// lines are left out; a larger polygon is split into a fan) and, when it has no normals,
// flat face normals (announced on the standard output once for the mesh, unless
// `announce` is false and the caller does it).
// `forUpload` builds a mesh without texture coordinates straight into `packed`, as
// packForUpload would leave it, without computing normals it would drop.
MeshGeometry buildMeshGeometry(const aiMesh& mesh, const glm::vec3& centre, bool announce = true,
                               bool forUpload = false);

// Makes the lists smaller to hold and quicker to draw, drawing the same: a mesh without
// texture coordinates moves into the packed record; equal corners (the same position,
// normal and texture coordinates), which the importer gives as one vertex each, become
// one vertex that the indices share; and an index list that counts 0, 1, 2, ... through
// every vertex is dropped (the vertices are drawn in order). A mesh without texture
// coordinates whose normals were recalculated keeps none: it is drawn lit face by face
// from its surface, and its corners are shared by position. A mesh without triangles
// keeps no vertex.
void packForUpload(MeshGeometry& geometry);

// Triangles the mesh draws: its indices in threes, or, once packForUpload dropped an
// index list that only counted, its vertices in threes.
std::size_t triangleCount(const MeshGeometry& geometry);

// The line that says a mesh's normals were recalculated.
void announceRecalculatedNormals();
