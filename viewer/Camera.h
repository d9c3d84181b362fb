// The render pane's viewpoint: an eye on a sphere about the model's centre (the
// origin), a yaw/pitch direction towards it and a vertical field of view.
#pragma once

#include <glm/glm.hpp>

class Camera {
public:
    Camera();
    virtual ~Camera() = default;

    // Recomputes front, right and up from yaw, pitch and worldUp.
    void updateVectors();
    // Turns by pointer movement in pixels (yOffset > 0 when the pointer moved up),
    // lookSensitivity degrees a pixel, as orbit does.
    void turn(float xOffset, float yOffset);
    // A turntable about the origin: yaw about the world's up axis, pitch tilting the
    // view (kept within -89..89, short of the poles, where the horizon would spin).
    // The eye keeps its distance and looks at the origin; the view never rolls.
    void orbit(float yawDegrees, float pitchDegrees);
    // Widens (direction > 0) or narrows (direction < 0) the view by one degree, within 1..90.
    void stepZoom(int direction);
    // Right-handed look-at matrix from position towards position + front.
    glm::mat4 viewMatrix() const;
    // Projection with the vertical field of view `zoom` and OpenGL's -1..1 clip depth.
    glm::mat4 projectionMatrix(float aspect, float nearPlane, float farPlane) const;
    // Puts the eye on the line through the origin along front, just far enough back that
    // a sphere of the given radius about the origin fills the view (the narrower of the
    // vertical and horizontal fields for the aspect) to the same share at any size,
    // and sets the near and far planes about the sphere.
    void frameSphere(float radius, float aspect);

    glm::vec3 position{-5.0f, 25.0f, 45.0f};
    glm::vec3 front{0.0f, 0.0f, -1.0f};
    glm::vec3 up{0.0f, 0.0f, 0.0f};
    glm::vec3 right{0.0f, 0.0f, 0.0f};
    glm::vec3 worldUp{0.0f, 1.0f, 0.0f};
    // From the front-left and above, as a print model is first seen on a bed.
    float yaw = -45.0f;
    float pitch = -30.0f;
    float moveSpeed = 20.0f;
    float lookSensitivity = 0.1f;
    float zoom = 45.0f;
    float nearPlane = 0.1f;
    float farPlane = 4000.0f;
};

// Degrees to radians with the single-precision factor the viewer uses throughout.
constexpr float degreesToRadians(float degrees) {
    return degrees * 0.017453292f;
}
