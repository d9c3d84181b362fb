// What the render pane and the offscreen thumbnails share: where the shaders are
// found, the background, and how a loaded model is drawn from a camera.
#pragma once

#include <epoxy/gl.h>

#include <glm/glm.hpp>

#include <string>
#include <vector>

#include "viewer/Shader.h"

class Camera;
class Mesh;

// The path of a shader file: in the shaders folder beside the executable, or in an
// installed tree's share/dravenmoss/shaders/ beside its bin/; when neither exists,
// the place beside the executable.
std::string shaderPath(const char* fileName);

// Clears colour and depth to the pane's background.
void clearToBackground();

// The two programs a model is drawn with, both built from the same two shader files:
// one for meshes with normals at their corners, and one (FACES_FROM_SURFACE) for meshes
// without normals or texture coordinates, lit face by face from their surface.
struct ModelShaders {
    Shader withNormals;
    Shader fromSurface;
    Shader cornerColours;  // lit from the surface, each corner in its own colour

    // Builds both from the files at shaderPath, printing what fails as Shader::build does.
    // Needs a current GL context, as does destroying them once built.
    void build();
    bool linked() const;
    // Forgets the GL names without deleting them (their context is gone).
    void abandon();
};

// Draws the meshes with their programs in the model's colour, turned by the rotations
// (degrees about x, then y, then z), seen from the camera with the light at
// lightPosition, for a viewport of the given width/height ratio. The depth test is on.
void drawMeshes(const ModelShaders& shaders, const std::vector<Mesh>& meshes, const Camera& camera,
                const glm::vec3& lightPosition, const glm::vec3& rotationDegrees, float aspect);

// A software renderer keeps the triangles it sorted for its last frames until it
// begins others (tens of megabytes for a big model). Clearing a framebuffer of one
// pixel begins one, so the old frame's share is freed; nothing on screen changes, and
// on a GPU it costs next to nothing.
class FrameMemory {
public:
    // Needs the context current, after the frame is shown; waits for the driver.
    void release();
    // Forgets the GL names without deleting them (their context is gone).
    void abandon();

private:
    GlObject framebuffer;
    GlObject renderbuffer;
};
