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

namespace {

template <typename T>
void upload(GLenum target, const GlObject& buffer, std::vector<T>& list) {
    glBindBuffer(target, buffer.name());
    glBufferData(target, static_cast<GLsizeiptr>(list.size() * sizeof(T)), list.data(), GL_STATIC_DRAW);
    std::vector<T>().swap(list);  // the memory goes, not just the elements
}

}  // namespace

Mesh::Mesh(std::vector<Vertex>&& vertices, std::vector<unsigned int>&& indices, std::vector<Texture> textures)
    : vertexCount(vertices.size()), indexCount(indices.size()), textures(std::move(textures)) {
    vertexArray = createGlObject(GlKind::VertexArray);
    vertexBuffer = createGlObject(GlKind::Buffer);
    glBindVertexArray(vertexArray.name());
    upload(GL_ARRAY_BUFFER, vertexBuffer, vertices);
    if (indexCount > 0) {
        elementBuffer = createGlObject(GlKind::Buffer);
        upload(GL_ELEMENT_ARRAY_BUFFER, elementBuffer, indices);
    }

    const auto offset = [](std::size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    constexpr GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(Vertex, texCoords)));
    glBindVertexArray(0);
}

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
    if (elementBuffer) {
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indexCount), GL_UNSIGNED_INT, nullptr);
    } else {
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertexCount));
    }
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
}
