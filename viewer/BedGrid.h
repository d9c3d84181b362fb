// The faint grid under a model, as a print bed would show it: its squares give the
// eye a scale and a floor. CPU lines apart from the GL program that draws them.
#pragma once

#include <glm/glm.hpp>

#include <vector>

#include "viewer/GlObject.h"
#include "viewer/ModelDrawing.h"
#include "viewer/Shader.h"

// The side of a square: 10 mm for a model in millimetres (unless that makes more
// than maxBedGridSquares across the footprint), else the power of ten that gives 2
// to 20 squares across the footprint's longer side. 0 for a footprint of no size.
constexpr float maxBedGridSquares = 200.0f;
float bedGridSpacing(float footprint, bool millimetres);

// Line ends (pairs) of the grid under a model centred on the origin with the given
// extent, in the model file's own frame: across the up axis, a hair below the
// model's lowest point along it, covering its footprint and one square more on
// every side. Empty when the footprint has no size.
std::vector<glm::vec3> bedGridLines(const glm::vec3& extent, UpAxis up, bool millimetres);

// The grid's own program (shaders bed_grid.vs and bed_grid.fs) and buffers. GL
// calls need the context they were made in current.
class BedGrid {
public:
    void build();
    void upload(const std::vector<glm::vec3>& lineEnds);
    // Draws the uploaded lines with the depth test, so the model hides what lies behind it.
    void draw(const glm::mat4& modelViewProjection) const;
    // Deletes the GL names; their context is current.
    void reset();
    // Forgets the GL names without deleting them (their context is gone).
    void abandon();

private:
    Shader shader;
    GlObject vertexArray;
    GlObject vertexBuffer;
    int vertexCount = 0;
};
