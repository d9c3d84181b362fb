// One drawable piece of a model: its textures and the GL objects its vertex and
// index lists are uploaded into.
#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "viewer/GlObject.h"

class Shader;

// The vertex record: exactly what the vertex shader reads, at its input locations.
struct Vertex {
    glm::vec3 position;   // location 0
    glm::vec3 normal;     // location 1
    glm::vec2 texCoords;  // location 2
};

static_assert(sizeof(Vertex) == 32, "the vertex buffer stride is 32 bytes");
static_assert(offsetof(Vertex, normal) == 12 && offsetof(Vertex, texCoords) == 24, "attribute offsets");

// The record of a mesh without texture coordinates (a binary STL read directly, or any
// mesh that brings none): half the bytes to hold, upload and fetch. The shader normalises the normal, so only its
// direction is kept, in three signed 10-bit parts.
struct PackedVertex {
    glm::vec3 position;      // location 0
    std::uint32_t normal{};  // location 1, as GL_INT_2_10_10_10_REV, normalised
};

static_assert(sizeof(PackedVertex) == 16, "the packed vertex buffer stride is 16 bytes");

// The record of a mesh whose triangles differ in colour (lit from its surface, as it
// brings no normals): each corner carries its triangle's colour.
struct ColouredVertex {
    glm::vec3 position;      // location 0
    std::uint32_t colour{};  // location 3, 0xAABBGGRR as four normalised bytes
};

static_assert(sizeof(ColouredVertex) == 16, "the coloured vertex buffer stride is 16 bytes");

// The unit normal in the packed form; a normal of no length or not finite gives zero.
std::uint32_t packNormal(const glm::vec3& normal);
glm::vec3 unpackNormal(std::uint32_t packed);

struct Texture {
    unsigned int id = 0;  // owned by the model's texture cache
    std::string type;     // "texture_diffuse", "texture_specular", "texture_normal" or "texture_height"
    std::string path;     // the file name as the material gives it
    // Where it was read from (the model's folder joined with `path`): the cache key,
    // so two models that each bring their own "texture.png" each show their own.
    std::string file;
    bool hasImage = false;  // false when the file could not be read
};

// Sampler uniform name of each texture, by texture unit: the kind followed by a counter
// that starts at 1 per kind (texture_diffuse1, texture_diffuse2, texture_specular1, ...).
std::vector<std::string> samplerNames(const std::vector<Texture>& textures);

class Mesh {
public:
    // Uploads the lists and empties them: after the upload the driver holds the only
    // copy. An empty index list draws the vertices as consecutive triangles. Needs the
    // render pane's GL context current.
    Mesh(std::vector<Vertex>&& vertices, std::vector<unsigned int>&& indices, std::vector<Texture> textures);
    // The same in the packed record (location 2 reads as zero).
    Mesh(std::vector<PackedVertex>&& vertices, std::vector<unsigned int>&& indices, std::vector<Texture> textures);
    // The same with a colour at each corner.
    Mesh(std::vector<ColouredVertex>&& vertices, std::vector<unsigned int>&& indices);
    // A mesh of consecutive triangles in the packed record, without textures.
    explicit Mesh(std::vector<PackedVertex>&& vertices);
    virtual ~Mesh() = default;
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(Mesh&&) noexcept = default;

    // Binds the textures, sets their samplers and draws; the shader's program is current.
    void draw(const Shader& shader) const;
    // Forgets the GL names without deleting them (their context is gone).
    void abandon();

    std::size_t vertexCount = 0;
    bool packed = false;              // the buffer holds PackedVertex records
    std::size_t indexCount = 0;       // 0 when the vertices are drawn in order
    bool facesFromSurface = false;    // no normals: lit face by face
    bool cornerColours = false;       // the buffer holds ColouredVertex records
    std::optional<glm::vec3> colour;  // its own colour, instead of the model's usual one
    std::vector<Texture> textures;
    GlObject vertexArray;
    GlObject vertexBuffer;
    GlObject elementBuffer;  // none when the vertices are drawn in order
};

static_assert(std::is_nothrow_move_constructible_v<Mesh>, "meshes move into and within the model's list");
