/*
 * Turns two GLSL text files into a linked GL program and feeds it uniforms. Building runs straight
 * through: both files are read, the defines are inserted, each stage is compiled and both are
 * linked, with the status asked after each compile and the link. A failure only prints its log, so
 * later steps still run on whatever the earlier ones left. The uniform setters write to the
 * program GL currently has in use, so use() has to come before them.
 */
#include "viewer/Shader.h"
#include "core/Console.h"

#include "viewer/GlCalls.h"

#include <glm/gtc/type_ptr.hpp>

#include <fstream>
#include <sstream>

namespace {

// GLSL wants #version ahead of everything but comments and blank space, so the lines cannot simply
// be prepended. With "#version 330\nvoid" the newline is at 12 and the lines go in at 13; a source
// of one line without a newline gets one first.
void insertAfterFirstLine(std::string& source, const std::string& lines) {
    if (lines.empty() || source.empty()) return;
    const std::size_t end = source.find('\n');
    if (end == std::string::npos) {
        source += '\n' + lines;
    } else {
        source.insert(end + 1, lines);
    }
}

}  // namespace

void Shader::build(const char* vertexPath, const char* fragmentPath, const std::string& defines) {
    std::string vertexSource;
    std::string fragmentSource;
    std::ifstream vertexFile;
    std::ifstream fragmentFile;
    // With these masks a failed open or read throws, so one handler covers both files. The sources
    // are assigned only after both reads, so a failure in either leaves both empty and the stages
    // are compiled from empty text.
    vertexFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    fragmentFile.exceptions(std::ifstream::failbit | std::ifstream::badbit);
    try {
        vertexFile.open(vertexPath);
        fragmentFile.open(fragmentPath);
        std::stringstream vertexStream;
        std::stringstream fragmentStream;
        vertexStream << vertexFile.rdbuf();
        fragmentStream << fragmentFile.rdbuf();
        vertexFile.close();
        fragmentFile.close();
        vertexSource = vertexStream.str();
        fragmentSource = fragmentStream.str();
        insertAfterFirstLine(vertexSource, defines);
        insertAfterFirstLine(fragmentSource, defines);
    } catch (const std::ifstream::failure& error) {
        console::out(std::string("ERROR::SHADER::FILE_NOT_SUCCESSFULLY_READ: ") + error.what());
    }

    const char* vertexText = vertexSource.c_str();
    const GLuint vertexStage = glCreateShader(GL_VERTEX_SHADER);
    glShaderSource(vertexStage, 1, &vertexText, nullptr);
    glCompileShader(vertexStage);
    reportBuildErrors(vertexStage, "VERTEX");

    const char* fragmentText = fragmentSource.c_str();
    const GLuint fragmentStage = glCreateShader(GL_FRAGMENT_SHADER);
    glShaderSource(fragmentStage, 1, &fragmentText, nullptr);
    glCompileShader(fragmentStage);
    reportBuildErrors(fragmentStage, "FRAGMENT");

    programId = createGlObject(GlKind::Program);
    glAttachShader(programId.name(), vertexStage);
    glAttachShader(programId.name(), fragmentStage);
    glLinkProgram(programId.name());
    reportBuildErrors(programId.name(), "PROGRAM");

    // A shader attached to a program is only marked for deletion here; GL frees it once the
    // program lets go of it.
    glDeleteShader(vertexStage);
    glDeleteShader(fragmentStage);
}

void Shader::use() const {
    glUseProgram(programId.name());
}

// A name the linked program does not use gives location -1, which GL ignores silently, as in the
// other setters.
void Shader::setUniformInt(const std::string& name, int value) const {
    glUniform1i(glGetUniformLocation(programId.name(), name.c_str()), value);
}

void Shader::setUniformVec3(const std::string& name, float x, float y, float z) const {
    glUniform3f(glGetUniformLocation(programId.name(), name.c_str()), x, y, z);
}

void Shader::setUniformVec3(const std::string& name, const glm::vec3& value) const {
    glUniform3fv(glGetUniformLocation(programId.name(), name.c_str()), 1, glm::value_ptr(value));
}

// GL_FALSE because glm already stores matrices column by column, as GL expects.
void Shader::setUniformMat4(const std::string& name, const glm::mat4& value) const {
    glUniformMatrix4fv(glGetUniformLocation(programId.name(), name.c_str()), 1, GL_FALSE, glm::value_ptr(value));
}

// Programs and shaders have separate status and log queries, so `kind` must match the object; any
// text but "PROGRAM" is treated as a shader stage. A log longer than the buffer is cut at 1023
// characters.
void Shader::reportBuildErrors(unsigned int object, const std::string& kind) const {
    GLint success = 0;
    GLchar infoLog[1024] = {};
    const char* lead = nullptr;
    if (kind == "PROGRAM") {
        glGetProgramiv(object, GL_LINK_STATUS, &success);
        if (success) return;
        glGetProgramInfoLog(object, sizeof infoLog, nullptr, infoLog);
        lead = "ERROR::PROGRAM_LINKING_ERROR of type: ";
    } else {
        glGetShaderiv(object, GL_COMPILE_STATUS, &success);
        if (success) return;
        glGetShaderInfoLog(object, sizeof infoLog, nullptr, infoLog);
        lead = "ERROR::SHADER_COMPILATION_ERROR of type: ";
    }
    console::out(std::string(lead) + kind + "\n" + infoLog +
                 "\n -- --------------------------------------------------- -- ");
}
