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

// Which axis of a model file points up on screen: +Z, as print models are made and
// slicers stand them on the bed, or +Y, as some other tools export.
enum class UpAxis { Z, Y };

// The model matrix: the file's up axis turned to the view's up (+Y), then rolled
// rollDegrees about the view's z axis.
glm::mat4 modelOrientation(UpAxis up, float rollDegrees);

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

// Projection, view and model matrix in one, as the shaders take it.
glm::mat4 modelViewProjection(const Camera& camera, const glm::mat4& modelMatrix, float aspect);

// Draws the meshes with their programs in the model's colour, placed by the model
// matrix (a rotation, as modelOrientation gives), seen from the camera with the light
// at lightPosition, for a viewport of the given width/height ratio. The depth test is on.
void drawMeshes(const ModelShaders& shaders, const std::vector<Mesh>& meshes, const Camera& camera,
                const glm::vec3& lightPosition, const glm::mat4& modelMatrix, float aspect);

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
