#include "viewer/Camera.h"

#include <algorithm>
#include <cmath>

namespace {

glm::vec3 normalised(const glm::vec3& v) {
    return v / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

Camera::Camera() {
    updateVectors();
}

void Camera::updateVectors() {
    const float y = degreesToRadians(yaw);
    const float p = degreesToRadians(pitch);
    front = normalised(glm::vec3(std::cos(y) * std::cos(p), std::sin(p), std::sin(y) * std::cos(p)));
    right = normalised(glm::cross(front, worldUp));
    up = normalised(glm::cross(right, front));
}

void Camera::turn(float xOffset, float yOffset) {
    orbit(xOffset * lookSensitivity, yOffset * lookSensitivity);
}

void Camera::orbit(float yawDegrees, float pitchDegrees) {
    yaw += yawDegrees;
    pitch += pitchDegrees;
    if (pitch > 89.0f) {
        pitch = 89.0f;
    } else if (pitch < -89.0f) {
        pitch = -89.0f;
    }
    const float distance = std::sqrt(glm::dot(position, position));
    updateVectors();
    // Looking at the centre from the same distance, so the model never leaves the view.
    position = -front * distance;
}

void Camera::stepZoom(int direction) {
    if (direction > 0) {
        zoom += 1.0f;
    } else if (direction < 0) {
        zoom -= 1.0f;
    }
    if (zoom < 1.0f) {
        zoom = 1.0f;
    } else if (zoom > 90.0f) {
        zoom = 90.0f;
    }
}

glm::mat4 Camera::viewMatrix() const {
    const glm::vec3 centre = position + front;
    const glm::vec3 f = glm::normalize(centre - position);
    const glm::vec3 s = glm::normalize(glm::cross(f, up));
    const glm::vec3 u = glm::cross(s, f);
    glm::mat4 view(1.0f);
    for (int column = 0; column < 3; ++column) {
        view[column][0] = s[column];
        view[column][1] = u[column];
        view[column][2] = -f[column];
    }
    view[3][0] = -glm::dot(s, position);
    view[3][1] = -glm::dot(u, position);
    view[3][2] = glm::dot(f, position);
    return view;
}

glm::mat4 Camera::projectionMatrix(float aspect, float nearPlane, float farPlane) const {
    const float t = std::tan(degreesToRadians(zoom) / 2.0f);
    glm::mat4 projection(0.0f);
    projection[0][0] = 1.0f / (aspect * t);
    projection[1][1] = 1.0f / t;
    projection[2][2] = -(farPlane + nearPlane) / (farPlane - nearPlane);
    projection[2][3] = -1.0f;
    projection[3][2] = -2.0f * farPlane * nearPlane / (farPlane - nearPlane);
    return projection;
}

void Camera::frameSphere(float radius, float aspect) {
    // A little room around the model, so its silhouette does not touch the border.
    constexpr float margin = 1.15f;
    const float verticalHalf = degreesToRadians(zoom) / 2.0f;
    const float horizontalHalf = std::atan(std::tan(verticalHalf) * aspect);
    const float half = std::min(verticalHalf, horizontalHalf);
    // An empty or point-sized model is framed as a unit sphere.
    const float sphere = radius > 0.0f && std::isfinite(radius) ? radius : 1.0f;
    const float distance = margin * sphere / std::sin(half);
    position = -normalised(front) * distance;
    // Planes scaled to the model keep the depth precision of its own size and never
    // clip it, whatever the zoom does later (the eye keeps its distance).
    nearPlane = (distance - sphere) * 0.5f;
    farPlane = (distance + sphere) * 2.0f;
}
