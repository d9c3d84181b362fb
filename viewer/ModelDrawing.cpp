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

}  // namespace

std::string shaderPath(const char* fileName) {
    const char separator = static_cast<char>(platform::nativePathForm().separator);
    return shaderFolder() + separator + fileName;
}

void clearToBackground() {
    glClearColor(0.5f, 0.5f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void drawMeshes(const Shader& shader, const std::vector<Mesh>& meshes, const Camera& camera,
                const glm::vec3& lightPosition, const glm::vec3& rotationDegrees, float aspect) {
    glEnable(GL_DEPTH_TEST);
    shader.use();
    shader.setUniformVec3("objectColor", 1.0f, 0.5f, 0.31f);
    shader.setUniformVec3("lightColor", 1.0f, 1.0f, 1.0f);
    glm::mat4 modelMatrix(1.0f);
    modelMatrix = glm::rotate(modelMatrix, degreesToRadians(rotationDegrees.x), glm::vec3(1.0f, 0.0f, 0.0f));
    modelMatrix = glm::rotate(modelMatrix, degreesToRadians(rotationDegrees.y), glm::vec3(0.0f, 1.0f, 0.0f));
    modelMatrix = glm::rotate(modelMatrix, degreesToRadians(rotationDegrees.z), glm::vec3(0.0f, 0.0f, 1.0f));
    // The model matrix only turns, so its transpose turns the light and the eye into the
    // model's frame, where the shader lights it; distances and angles stay the same.
    const glm::mat3 intoModel = glm::transpose(glm::mat3(modelMatrix));
    shader.setUniformVec3("lightPos", intoModel * lightPosition);
    shader.setUniformVec3("viewPos", intoModel * camera.position);
    const glm::mat4 projection = camera.projectionMatrix(aspect, camera.nearPlane, camera.farPlane);
    shader.setUniformMat4("modelViewProjection", projection * camera.viewMatrix() * modelMatrix);

    for (const Mesh& mesh : meshes) mesh.draw(shader);
}
