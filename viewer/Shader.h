// The GLSL program the render pane draws with, built from two text files.
#pragma once

#include <glm/glm.hpp>

#include <string>

#include "viewer/GlObject.h"

class Shader {
public:
    Shader() = default;
    virtual ~Shader() = default;

    // Reads, compiles and links; every failure is printed on the standard output and building goes on.
    // Needs a current GL context, as does destroying a built shader.
    // `defines` (lines of "#define NAME") go in after each source's first line, its
    // #version.
    void build(const char* vertexPath, const char* fragmentPath, const std::string& defines = "");
    void use() const;

    void setUniformInt(const std::string& name, int value) const;
    void setUniformVec3(const std::string& name, float x, float y, float z) const;
    void setUniformVec3(const std::string& name, const glm::vec3& value) const;
    void setUniformMat4(const std::string& name, const glm::mat4& value) const;

    GlObject programId;

private:
    // Prints the info log of a stage ("VERTEX", "FRAGMENT") or of the program ("PROGRAM")
    // when compiling or linking it failed.
    void reportBuildErrors(unsigned int object, const std::string& kind) const;
};
