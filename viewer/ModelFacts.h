// What the Properties window tells of a model beside its file: its extent, its
// counts and, for OBJ, the material libraries and textures it names. Read through
// the pane's own reading path on the CPU; nothing here needs a GL context, so it
// can run on a worker thread.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <string>
#include <vector>

// A file that a model names, and whether it is there.
struct NamedFile {
    std::string name;  // as the model names it
    bool found = false;
};

struct ModelFacts {
    std::string failure;     // the console line of a read that failed; empty when it was read
    bool empty = true;       // no vertex: there is no extent
    glm::vec3 extent{0.0f};  // size of the box of the positions along X, Y and Z, in file units
    std::string unit;        // "mm" for STL and 3MF, as slicers take them; "units" otherwise
    std::uint64_t triangles = 0;
    std::uint64_t vertices = 0;                // distinct positions: corners shared by faces count once
    bool namesFiles = false;                   // an OBJ: the two lists below apply
    std::vector<NamedFile> materialLibraries;  // its "mtllib" files, in file order
    std::vector<NamedFile> textures;           // every texture its materials name, once each
};

// The unit of a model file's coordinates: "mm" for STL and 3MF, as slicers take
// them; "units" for the others, which carry no unit.
std::string modelUnit(const std::string& path);

// Reads the model file; prints nothing (a failure's line is the caller's to print).
ModelFacts readModelFacts(const std::string& path);

// "X 20 × Y 30.5 × Z 10 mm": at most three decimals, trailing zeros left out.
std::string extentText(const ModelFacts& facts);

// "a.mtl (found), b.png (missing)", or "none".
std::string namedFilesText(const std::vector<NamedFile>& files);

// Number of distinct positions among the given ones (-0 and +0 are one position).
std::uint64_t distinctPositions(const std::vector<glm::vec3>& positions);
