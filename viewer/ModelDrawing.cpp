#include "viewer/ModelDrawing.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/Platform.h"
#include "viewer/Camera.h"
#include "viewer/Mesh.h"
#include "viewer/Shader.h"

namespace {

// Beside the executable in a build folder; in an installed tree the
// executable is in bin/ and the shaders in share/dravenmoss/ beside it. When
// neither exists, the place beside the executable is the one reported missing.
std::string shaderFolder() {
    const std::string separator(1, static_cast<char>(platform::nativePathForm().separator));
    const std::string executable = platform::executableFolder();
    const std::string beside = executable + separator + "shaders";
    const std::string installed =
        executable + separator + ".." + separator + "share" + separator + "dravenmoss" + separator + "shaders";
    const auto isFolder = [](const std::string& path) {
        return platform::statusOf(path).kind == platform::EntryKind::Directory;
    };
    return isFolder(beside) || !isFolder(installed) ? beside : installed;
}

bool isLinked(const Shader& shader) {
    GLint linked = GL_FALSE;
    if (shader.programId) glGetProgramiv(shader.programId.name(), GL_LINK_STATUS, &linked);
    return linked == GL_TRUE;
}

}  // namespace

std::string shaderPath(const char* fileName) {
    const char separator = static_cast<char>(platform::nativePathForm().separator);
    return shaderFolder() + separator + fileName;
}

void clearToBackground() {
    glClearColor(0.5f, 0.5f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

glm::mat4 modelOrientation(UpAxis up, float rollDegrees) {
    const glm::mat4 roll = glm::rotate(glm::mat4(1.0f), degreesToRadians(rollDegrees), glm::vec3(0.0f, 0.0f, 1.0f));
    if (up == UpAxis::Y) return roll;
    // +Z to +Y and -Y (a print's front) towards the viewer's side, +Z of the view.
    return roll * glm::rotate(glm::mat4(1.0f), degreesToRadians(-90.0f), glm::vec3(1.0f, 0.0f, 0.0f));
}

void ModelShaders::build() {
    const std::string vertexPath = shaderPath("model_loading.vs");
    const std::string fragmentPath = shaderPath("model_loading.fs");
    withNormals.build(vertexPath.c_str(), fragmentPath.c_str());
    // Files that are missing or do not build are reported once, not once a program.
    if (!isLinked(withNormals)) return;
    fromSurface.build(vertexPath.c_str(), fragmentPath.c_str(), "#define FACES_FROM_SURFACE\n");
    cornerColours.build(vertexPath.c_str(), fragmentPath.c_str(),
                        "#define FACES_FROM_SURFACE\n#define CORNER_COLOURS\n");
}

bool ModelShaders::linked() const {
    return isLinked(withNormals) && isLinked(fromSurface) && isLinked(cornerColours);
}

void ModelShaders::abandon() {
    withNormals.programId.release();
    fromSurface.programId.release();
    cornerColours.programId.release();
}

glm::mat4 modelViewProjection(const Camera& camera, const glm::mat4& modelMatrix, float aspect) {
    return camera.projectionMatrix(aspect, camera.nearPlane, camera.farPlane) * camera.viewMatrix() * modelMatrix;
}

void drawMeshes(const ModelShaders& shaders, const std::vector<Mesh>& meshes, const Camera& camera,
                const glm::vec3& lightPosition, const glm::mat4& modelMatrix, float aspect) {
    glEnable(GL_DEPTH_TEST);
    // The model matrix only turns, so its transpose turns the light and the eye into the
    // model's frame, where the shader lights it; distances and angles stay the same.
    const glm::mat3 intoModel = glm::transpose(glm::mat3(modelMatrix));
    const glm::mat4 transform = modelViewProjection(camera, modelMatrix, aspect);
    const glm::vec3 usualColour(1.0f, 0.5f, 0.31f);
    const auto useProgram = [&](const Shader& shader) {
        shader.use();
        shader.setUniformVec3("objectColor", usualColour);
        shader.setUniformVec3("lightColor", 1.0f, 1.0f, 1.0f);
        shader.setUniformVec3("lightPos", intoModel * lightPosition);
        shader.setUniformVec3("viewPos", intoModel * camera.position);
        shader.setUniformMat4("modelViewProjection", transform);
    };

    const Shader* current = nullptr;
    bool ownColour = false;  // the current program holds a mesh's own colour
    for (const Mesh& mesh : meshes) {
        const Shader& wanted = mesh.cornerColours      ? shaders.cornerColours
                               : mesh.facesFromSurface ? shaders.fromSurface
                                                       : shaders.withNormals;
        if (&wanted != current) {
            useProgram(wanted);
            ownColour = false;
        }
        current = &wanted;
        if (mesh.colour || ownColour) wanted.setUniformVec3("objectColor", mesh.colour.value_or(usualColour));
        ownColour = mesh.colour.has_value();
        mesh.draw(wanted);
    }
}

void FrameMemory::release() {
    GLint drawing = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawing);
    if (!framebuffer) {
        renderbuffer = createGlObject(GlKind::Renderbuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer.name());
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 1, 1);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        framebuffer = createGlObject(GlKind::Framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer.name());
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffer.name());
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer.name());
    // It may keep more than one frame, each until it begins another: each clear,
    // sent off at once, begins another while the one before is still being done.
    for (int frame = 0; frame < 4; ++frame) {
        glClear(GL_COLOR_BUFFER_BIT);
        glFlush();
    }
    glFinish();
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawing));
    platform::releaseFreedMemory();
}

void FrameMemory::abandon() {
    framebuffer.release();
    renderbuffer.release();
}
