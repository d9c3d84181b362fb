#include "viewer/Mesh.h"

#include <epoxy/gl.h>

#include "viewer/Shader.h"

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

Mesh::Mesh(std::vector<Vertex> vertices, std::vector<unsigned int> indices, std::vector<Texture> textures)
    : vertices(std::move(vertices)), indices(std::move(indices)), textures(std::move(textures)) {
    setupBuffers();
}

void Mesh::setupBuffers() {
    glGenVertexArrays(1, &vertexArray);
    glGenBuffers(1, &vertexBuffer);
    glGenBuffers(1, &elementBuffer);
    glBindVertexArray(vertexArray);

    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, elementBuffer);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned int)),
                 indices.data(), GL_STATIC_DRAW);

    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    constexpr GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, texCoords)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, tangent)));
    glEnableVertexAttribArray(4);
    glVertexAttribPointer(4, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, bitangent)));
    glEnableVertexAttribArray(5);
    glVertexAttribIPointer(5, 4, GL_INT, stride, offset(offsetof(Vertex, boneIds)));
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, weights)));
    glBindVertexArray(0);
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
    glBindVertexArray(vertexArray);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
}
