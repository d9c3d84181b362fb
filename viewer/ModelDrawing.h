// What the render pane and the offscreen thumbnails share: where the shaders are
// found, the background, and how a loaded model is drawn from a camera.
#pragma once

#include <epoxy/gl.h>

#include <glm/glm.hpp>

#include <string>
#include <vector>

class Camera;
class Mesh;
class Shader;

// The path of a shader file: in the shaders folder beside the executable, or in an
// installed tree's share/dravenmoss/shaders/ beside its bin/; when neither exists,
// the place beside the executable.
std::string shaderPath(const char* fileName);

// Clears colour and depth to the pane's background.
void clearToBackground();

// Draws the meshes with the shader in the model's colour, turned by the rotations
// (degrees about x, then y, then z), seen from the camera with the light at
// lightPosition, for a viewport of the given width/height ratio. The depth test is on.
void drawMeshes(const Shader& shader, const std::vector<Mesh>& meshes, const Camera& camera,
                const glm::vec3& lightPosition, const glm::vec3& rotationDegrees, float aspect);
