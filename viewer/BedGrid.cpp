/*
 * Computes a floor grid as pairs of line ends and draws them with a small GL program. The spacing
 * follows the longer footprint side, and the lines follow from spacing and extent without touching
 * GL. BedGrid needs build() for its program and upload() for its points before draw() shows
 * anything; both reset() and abandon() take it back to drawing nothing.
 */
#include "viewer/BedGrid.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

float bedGridSpacing(float footprint, bool millimetres) {
    // Written as a negated comparison so that NaN is caught along with zero and negative sizes.
    if (!(footprint > 0.0f) || !std::isfinite(footprint)) return 0.0f;
    constexpr float printSquare = 10.0f;
    // 1500 mm makes 150 squares of 10 mm. 3000 mm would make 300, so it falls through to the power
    // of ten below: log10(1500) rounds down to 3, giving 3 squares of 1000.
    if (millimetres && footprint / printSquare <= maxBedGridSquares) return printSquare;
    return std::pow(10.0f, std::floor(std::log10(footprint / 2.0f)));
}

std::vector<glm::vec3> bedGridLines(const glm::vec3& extent, UpAxis up, bool millimetres) {
    // x always runs across; the other floor axis is y when z is up, and z when y is up.
    const int upIndex = up == UpAxis::Z ? 2 : 1;
    const int across = 0;
    const int along = up == UpAxis::Z ? 1 : 2;
    const float spacing = bedGridSpacing(std::max(extent[across], extent[along]), millimetres);
    if (spacing <= 0.0f) return {};
    // Below the model's bottom face by a little, so that face never fights the lines.
    const float level = -extent[upIndex] / 2.0f - 1e-3f * std::max({extent.x, extent.y, extent.z});
    // Counted from the centre to one side. An extent of 95 at spacing 10 gives 4.75, rounded up to
    // 5, plus the extra square: 6, so the grid reaches 60 either way.
    const auto squaresToEdge = [&](int axis) { return int(std::ceil(extent[axis] / 2.0f / spacing)) + 1; };
    const int acrossSquares = squaresToEdge(across), alongSquares = squaresToEdge(along);
    std::vector<glm::vec3> ends;
    // Each direction has 2n + 1 lines of two ends. With 6 and 4 squares that is 13 + 9 = 22 lines,
    // or 44 points = 4 * (6 + 4 + 1).
    ends.reserve(std::size_t(4 * (acrossSquares + alongSquares + 1)));
    const auto point = [&](float a, float b) {
        glm::vec3 p(0.0f);
        p[across] = a;
        p[along] = b;
        p[upIndex] = level;
        return p;
    };
    const float acrossEdge = float(acrossSquares) * spacing, alongEdge = float(alongSquares) * spacing;
    for (int i = -acrossSquares; i <= acrossSquares; ++i) {
        ends.push_back(point(float(i) * spacing, -alongEdge));
        ends.push_back(point(float(i) * spacing, alongEdge));
    }
    for (int i = -alongSquares; i <= alongSquares; ++i) {
        ends.push_back(point(-acrossEdge, float(i) * spacing));
        ends.push_back(point(acrossEdge, float(i) * spacing));
    }
    return ends;
}

void BedGrid::build() {
    const std::string vertexPath = shaderPath("bed_grid.vs");
    const std::string fragmentPath = shaderPath("bed_grid.fs");
    shader.build(vertexPath.c_str(), fragmentPath.c_str());
}

void BedGrid::upload(const std::vector<glm::vec3>& lineEnds) {
    if (!vertexArray) {
        vertexArray = createGlObject(GlKind::VertexArray);
        vertexBuffer = createGlObject(GlKind::Buffer);
        glBindVertexArray(vertexArray.name());
        // Must be bound before glVertexAttribPointer(), which records the buffer bound at that
        // moment in the vertex array.
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.name());
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(glm::vec3), nullptr);
        glBindVertexArray(0);
    }
    // The vertex array does not keep the GL_ARRAY_BUFFER binding, so later uploads have to bind
    // the buffer again.
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.name());
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lineEnds.size() * sizeof(glm::vec3)), lineEnds.data(), GL_STATIC_DRAW);
    // An empty list sets this to 0, and draw() then skips the grid.
    vertexCount = int(lineEnds.size());
}

void BedGrid::draw(const glm::mat4& modelViewProjection) const {
    if (vertexCount == 0 || !shader.programId) return;
    glEnable(GL_DEPTH_TEST);
    shader.use();
    shader.setUniformMat4("modelViewProjection", modelViewProjection);
    glBindVertexArray(vertexArray.name());
    glDrawArrays(GL_LINES, 0, vertexCount);
    glBindVertexArray(0);
}

void BedGrid::reset() {
    shader.programId.reset();
    vertexArray.reset();
    vertexBuffer.reset();
    vertexCount = 0;
}

// Uses release() where reset() has reset(), so no GL delete is asked for without the context. The
// zero count stops draw() before its first GL call.
void BedGrid::abandon() {
    shader.programId.release();
    vertexArray.release();
    vertexBuffer.release();
    vertexCount = 0;
}
