// One drawable piece of a model: its vertex, index and texture lists and the GL
// objects they are uploaded into.
#pragma once

#include <glm/glm.hpp>

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

class Shader;

// The vertex record; its layout is the contract with the vertex shader's input locations.
struct Vertex {
    glm::vec3 position;   // location 0
    glm::vec3 normal;     // location 1
    glm::vec2 texCoords;  // location 2
    glm::vec3 tangent;    // location 3
    glm::vec3 bitangent;  // location 4
    glm::ivec4 boneIds;   // location 5 (integer attribute)
    glm::vec4 weights;    // location 6
};

static_assert(sizeof(Vertex) == 88, "the vertex buffer stride is 88 bytes");
static_assert(offsetof(Vertex, normal) == 12 && offsetof(Vertex, texCoords) == 24 && offsetof(Vertex, tangent) == 32 &&
                  offsetof(Vertex, bitangent) == 44 && offsetof(Vertex, boneIds) == 56 &&
                  offsetof(Vertex, weights) == 72,
              "attribute offsets");

struct Texture {
    unsigned int id = 0;
    std::string type;  // "texture_diffuse", "texture_specular", "texture_normal" or "texture_height"
    std::string path;  // the file name as the material gives it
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
    // Stores the lists and uploads them; needs the render pane's GL context current.
    Mesh(std::vector<Vertex> vertices, std::vector<unsigned int> indices, std::vector<Texture> textures);
    virtual ~Mesh() = default;
    // Declared because the virtual destructor would otherwise leave Mesh without moves,
    // and every mesh put into a model's list would copy its vertex list.
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(Mesh&&) noexcept = default;
    // A copy shares the GL objects; none is ever deleted, so no copy loses them.
    Mesh(const Mesh&) = default;
    Mesh& operator=(const Mesh&) = default;

    // Binds the textures, sets their samplers and draws; the shader's program is current.
    void draw(const Shader& shader) const;

    std::vector<Vertex> vertices;
    std::vector<unsigned int> indices;
    std::vector<Texture> textures;
    unsigned int vertexArray = 0;
    unsigned int vertexBuffer = 0;
    unsigned int elementBuffer = 0;

private:
    void setupBuffers();
};

static_assert(std::is_nothrow_move_constructible_v<Mesh>, "meshes move into and within the model's list");
