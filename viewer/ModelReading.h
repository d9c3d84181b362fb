// The part of a model load that needs no GL context, so it can run off the window's
// thread: reading the file and building each mesh's vertex and index lists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "viewer/BinaryStl.h"
#include "viewer/MeshBuilding.h"
#include "viewer/ThreeMfPackage.h"

namespace Assimp {
class Importer;
}
struct aiMesh;
struct aiScene;

struct ModelReadResult {
    ModelReadResult();
    ~ModelReadResult();
    ModelReadResult(ModelReadResult&&) noexcept;
    ModelReadResult& operator=(ModelReadResult&&) noexcept;

    std::string path;
    std::string failure;                  // the console line of a read that failed
    bool stopped = false;                 // ended early, no longer wanted: nothing to show or say
    std::optional<TriangleList> direct;   // a binary STL read without the importer
    std::optional<ThreeMfModel> package;  // a 3MF, read without the importer
    // Otherwise the importer, which keeps the scene's materials for the textures, and
    // each mesh of the node tree in walking order with its built lists.
    std::unique_ptr<Assimp::Importer> importer;
    const aiScene* scene = nullptr;
    Bounds bounds;
    struct Piece {
        const aiMesh* mesh;
        MeshGeometry geometry;
    };
    std::vector<Piece> pieces;
};

// The largest model file a read takes, in bytes: a file above it is refused
// before anything of it is read. 2 GiB unless set (config.ini's [View]
// largest_model_mb): a 1 GB binary STL (20 million triangles) still opens where
// the memory for its vertices is.
constexpr std::uint64_t kDefaultLargestModelMegabytes = 2048;
std::uint64_t largestModelBytes();
// Chosen once at start-up, before any read runs.
void setLargestModelBytes(std::uint64_t bytes);

// Reads the model file; prints nothing (the lines are the caller's to print in order).
// The control is asked between the steps of the read (chunks of a binary STL, the
// importer's progress, each mesh built).
ModelReadResult readModel(const std::string& path, ReadControl& control);
ModelReadResult readModel(const std::string& path);
