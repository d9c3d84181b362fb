// A direct reader for 3MF packages as slicers write them: the zip through
// ArchiveReader (with the zip guard's limits on every part), each model part
// through ThreeMfPartParser as it unpacks. Only the build is shown: each build
// item's object, its components nested to any depth (the production extension's
// parts included), each placed with its transforms, in millimetres.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "viewer/BinaryStl.h"
#include "viewer/Mesh.h"
#include "viewer/MeshBuilding.h"

// The build may place at most this many triangles (objects placed many times over,
// through components, count each time), and at most this many objects.
constexpr std::uint64_t kThreeMfTriangleLimit = 50'000'000;
constexpr std::uint64_t kThreeMfPlacementLimit = 1'000'000;

// One placed object, moved by -bounds.centre() of the whole model.
struct ThreeMfPiece {
    // Without colours of its own per triangle: positions (no normals: lit from the
    // surface) and the file's own triangles.
    std::vector<PackedVertex> vertices;
    // Triangles that differ in colour: a corner for each colour a vertex is used with.
    std::vector<ColouredVertex> coloured;
    std::vector<unsigned int> indices;
    std::optional<glm::vec3> colour;  // of the whole object, when it has one
};

struct ThreeMfModel {
    std::vector<ThreeMfPiece> pieces;
    Bounds bounds;  // of the placed positions, in millimetres
};

// The model the package's build shows, or nothing with the reason in `failure`
// (a package the zip guard refuses, a missing, malformed or too large part, an
// object that does not exist or is made of itself). A stopped read gives nothing.
std::optional<ThreeMfModel> readThreeMf(const std::string& path, std::string& failure, ReadControl& control);

// The PNG bytes of the package's own picture: the thumbnail its relationships
// name, else a slicer's first plate picture (Metadata/plate_1.png), else
// Metadata/thumbnail.png. Nothing when there is none or the package is unreadable.
std::optional<std::string> threeMfThumbnailPng(const std::string& path);
