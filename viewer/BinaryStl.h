// A direct reader for well-formed binary STL, the commonest large model file: it
// writes the triangles straight into the vertex list that is uploaded, without
// the importer's own copy of the scene.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "viewer/MeshBuilding.h"

// What a read asks between its steps: whether it is still wanted. Once it is not,
// the read ends at that step and stays stopped; unset, a read is always wanted.
class ReadControl {
public:
    explicit ReadControl(std::function<bool()> stillWanted = {}) : stillWanted(std::move(stillWanted)) {}
    // True when the read is to end here.
    bool stop() {
        if (!hasStopped && stillWanted && !stillWanted()) hasStopped = true;
        return hasStopped;
    }
    bool stopped() const { return hasStopped; }

private:
    std::function<bool()> stillWanted;
    bool hasStopped = false;
};

struct TriangleList {
    std::vector<PackedVertex> vertices;  // three a triangle, moved by -bounds.centre()
    Bounds bounds;                       // of the positions as the file gives them
    // Every facet's normal is its winding's own (to within half a degree; facets
    // without area aside), so lighting each face by its plane draws what the normals
    // would: the corners are left without them.
    bool normalsFollowWinding = true;
};

// True for a path whose name ends in the extension, given in lower case ("any case" in the path).
bool hasExtension(const std::string& path, const std::string& lowerExtension);

// True for a path whose name ends in ".stl" (any case), the files the importer reads as STL.
bool hasStlExtension(const std::string& path);

// Reads the file when it is a binary STL of exactly 84 + 50 × count bytes with at
// least one triangle; each corner takes the direction of its facet's normal, as the
// importer gives it, unless every facet's normal follows its winding: then the
// corners carry no normal (zero) and normalsFollowWinding says so.
// Anything else (ASCII, damaged, empty, missing) gives nothing and is left to the
// importer, which says why it cannot be read; a path that is no regular file gives
// nothing with `refusal` set to the importer's refusal text. The control is asked
// before each chunk of facets; a stopped read gives nothing.
std::optional<TriangleList> readBinaryStl(const std::string& path, std::string& refusal, ReadControl& control);
// The same from an open file of `size` bytes, read from where it stands (an
// archive member in memory).
std::optional<TriangleList> readBinaryStl(std::FILE* file, std::uint64_t size, ReadControl& control);
