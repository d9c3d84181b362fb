/*
 * Puts vertex and index lists into GL buffers and draws them as triangles. The constructors hand
 * their lists to makeVertexArray, where the record type picks the overload that lays out the
 * attributes after the position, and the lists come back empty. The vertex array remembers that
 * layout and the element buffer, so draw binds only it, once the textures and samplers are set.
 */
#include "viewer/Mesh.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "viewer/Shader.h"

// The counters start afresh at each call, so diffuse, specular, diffuse gives texture_diffuse1,
// texture_specular1, texture_diffuse2. A type outside the four gets no number: its name is the
// type alone.
std::vector<std::string> samplerNames(const std::vector<Texture>& textures) {
    unsigned int diffuse = 1;
    unsigned int specular = 1;
    unsigned int normal = 1;
    unsigned int height = 1;
    std::vector<std::string> names;
    names.reserve(textures.size());
    for (const Texture& texture : textures) {
        std::string number;
        if (texture.type == "texture_diffuse") {
            number = std::to_string(diffuse++);
        } else if (texture.type == "texture_specular") {
            number = std::to_string(specular++);
        } else if (texture.type == "texture_normal") {
            number = std::to_string(normal++);
        } else if (texture.type == "texture_height") {
            number = std::to_string(height++);
        }
        names.push_back(texture.type + number);
    }
    return names;
}

namespace {

template <typename T>
void upload(GLenum target, const GlObject& buffer, std::vector<T>& list) {
    // The buffer stays bound afterwards. For GL_ELEMENT_ARRAY_BUFFER that binding is recorded in
    // the current vertex array, so the array must be bound before the indices are uploaded.
    glBindBuffer(target, buffer.name());
    glBufferData(target, static_cast<GLsizeiptr>(list.size() * sizeof(T)), list.data(), GL_STATIC_DRAW);
    std::vector<T>().swap(list);  // the memory goes, not just the elements
}

const void* offset(std::size_t bytes) {
    return reinterpret_cast<const void*>(bytes);
}

void pointNormalsAndTexCoords(const std::vector<Vertex>&) {
    constexpr GLsizei stride = sizeof(Vertex);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, texCoords)));
}

void pointNormalsAndTexCoords(const std::vector<PackedVertex>&) {
    glVertexAttribPointer(1, 4, GL_INT_2_10_10_10_REV, GL_TRUE, sizeof(PackedVertex),
                          offset(offsetof(PackedVertex, normal)));
    glVertexAttrib2f(2, 0.0f, 0.0f);
}

void pointNormalsAndTexCoords(const std::vector<ColouredVertex>&) {
    // makeVertexArray has already enabled location 1, but this record has no normal: the array is
    // switched off again and the shader reads the attribute's current value, which belongs to the
    // context.
    glDisableVertexAttribArray(1);
    glVertexAttrib4f(1, 0.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib2f(2, 0.0f, 0.0f);
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ColouredVertex),
                          offset(offsetof(ColouredVertex, colour)));
}

// Makes the vertex array and fills its buffers, then points the attributes at the
// record's fields; an empty index list makes no element buffer.
template <typename Record>
void makeVertexArray(Mesh& mesh, std::vector<Record>& vertices, std::vector<unsigned int>& indices) {
    mesh.vertexArray = createGlObject(GlKind::VertexArray);
    mesh.vertexBuffer = createGlObject(GlKind::Buffer);
    glBindVertexArray(mesh.vertexArray.name());
    if (!indices.empty()) {
        mesh.elementBuffer = createGlObject(GlKind::Buffer);
        upload(GL_ELEMENT_ARRAY_BUFFER, mesh.elementBuffer, indices);
    }
    // glVertexAttribPointer notes the buffer bound at the time of its call, so this comes before
    // the attributes; the buffer needs no storage yet.
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer.name());
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Record), offset(offsetof(Record, position)));
    glEnableVertexAttribArray(1);
    pointNormalsAndTexCoords(vertices);
    upload(GL_ARRAY_BUFFER, mesh.vertexBuffer, vertices);
    glBindVertexArray(0);
}

// Rounded half away from zero, as lround does, without its call: this runs for
// every facet of a big model.
int packedPart(float component) {
    // The part is scaled to -511..511 and kept as ten two's complement bits: 0.5 scales to 255.5
    // and becomes 256, while -0.5 becomes -256, stored as 768. The clamp catches a component that
    // rounding left just over 1.
    const float scaled = std::clamp(component, -1.0f, 1.0f) * 511.0f;
    return static_cast<int>(scaled + (scaled < 0.0f ? -0.5f : 0.5f)) & 0x3ff;
}

float unpackedPart(std::uint32_t bits) {
    // Values from 512 up are the negative half, so 768 gives -256 and then about -0.501. The
    // pattern 512 would give -512 / 511, just below -1, hence the lower limit.
    const int value = static_cast<int>(bits & 0x3ff);
    return std::max(float(value >= 512 ? value - 1024 : value) / 511.0f, -1.0f);
}

}  // namespace

std::uint32_t packNormal(const glm::vec3& normal) {
    const float length = glm::length(normal);
    if (!std::isfinite(length) || !(length > 0.0f)) return 0;
    const glm::vec3 unit = normal / length;
    // x takes the lowest ten bits and the top two stay zero; a normal of (0, 0, 2) becomes 511 <<
    // 20.
    return std::uint32_t(packedPart(unit.x)) | std::uint32_t(packedPart(unit.y)) << 10 |
           std::uint32_t(packedPart(unit.z)) << 20;
}

glm::vec3 unpackNormal(std::uint32_t packed) {
    return {unpackedPart(packed), unpackedPart(packed >> 10), unpackedPart(packed >> 20)};
}

// The counts are taken before the body runs, because the upload empties both lists and draw needs
// the counts later.
Mesh::Mesh(std::vector<Vertex>&& vertices, std::vector<unsigned int>&& indices, std::vector<Texture> textures)
    : vertexCount(vertices.size()), indexCount(indices.size()), textures(std::move(textures)) {
    makeVertexArray(*this, vertices, indices);
}

Mesh::Mesh(std::vector<PackedVertex>&& vertices, std::vector<unsigned int>&& indices, std::vector<Texture> textures)
    : vertexCount(vertices.size()), packed(true), indexCount(indices.size()), textures(std::move(textures)) {
    makeVertexArray(*this, vertices, indices);
}

Mesh::Mesh(std::vector<ColouredVertex>&& vertices, std::vector<unsigned int>&& indices)
    : vertexCount(vertices.size()), indexCount(indices.size()), facesFromSurface(true), cornerColours(true) {
    makeVertexArray(*this, vertices, indices);
}

Mesh::Mesh(std::vector<PackedVertex>&& vertices) : Mesh(std::move(vertices), {}, {}) {}

// Without this the members' destructors would delete names in whatever context is current by then.
// The counts and the texture list stay as they were.
void Mesh::abandon() {
    vertexArray.release();
    vertexBuffer.release();
    elementBuffer.release();
}

void Mesh::draw(const Shader& shader) const {
    const std::vector<std::string> names = samplerNames(textures);
    bool hasDiffuse = false;
    for (std::size_t unit = 0; unit < textures.size(); ++unit) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        shader.setUniformInt(names[unit], static_cast<int>(unit));
        glBindTexture(GL_TEXTURE_2D, textures[unit].id);
        // A texture that could not be read samples black; the mesh keeps its own colour.
        hasDiffuse = hasDiffuse || (textures[unit].type == "texture_diffuse" && textures[unit].hasImage);
    }
    // Samplers keep the previous mesh's units, so the shader is told whether this
    // mesh brings a diffuse texture of its own.
    shader.setUniformInt("hasDiffuseTexture", hasDiffuse ? 1 : 0);
    glBindVertexArray(vertexArray.name());
    // The element buffer is bound through the vertex array, so the null pointer means offset 0
    // within it.
    if (elementBuffer) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertexCount));
    }
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
}
