#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

#include "viewer/Camera.h"
#include "viewer/ModelDrawing.h"

namespace {

void expectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Tolerance relative to the entry's size where that exceeds 1: the translation column
// holds values of tens of units, whose float spacing is above 1e-6.
void expectMatricesNear(const glm::mat4& actual, const glm::mat4& expected, float tolerance) {
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(actual[column][row], expected[column][row],
                        tolerance * std::max(1.0f, std::abs(expected[column][row])))
                << "column " << column << " row " << row;
}

}  // namespace

// From the front-left (-X, and +Z, where a Z-up model's front turns to) and thirty
// degrees above.
TEST(Camera, StartsLookingDownAtThirtyDegreesFromTheFrontLeft) {
    const Camera camera;
    expectNear(camera.position, {-5.0f, 25.0f, 45.0f}, 0.0f);
    expectNear(camera.front, {0.6123724f, -0.5f, -0.6123724f}, 1e-6f);
    expectNear(camera.right, {0.7071068f, 0.0f, 0.7071068f}, 1e-6f);
    expectNear(camera.up, {0.3535534f, 0.8660254f, -0.3535534f}, 1e-6f);
    EXPECT_FLOAT_EQ(camera.zoom, 45.0f);
}

// A turntable: whatever the drags, the eye stays at its distance looking at the
// centre, and the model's up axis (file +Z, or +Y when so set) points straight up on
// screen, so the horizon never rolls.
TEST(Camera, DragsOrbitTheCentreAndNeverRoll) {
    const std::pair<float, float> drags[] = {{0, 0}, {137, 0}, {0, 250}, {-900, -410}, {3333, 1999}, {-45, -2000}};
    for (const UpAxis axis : {UpAxis::Z, UpAxis::Y}) {
        const glm::vec4 fileUp = axis == UpAxis::Z ? glm::vec4(0, 0, 1, 0) : glm::vec4(0, 1, 0, 0);
        Camera camera;
        camera.frameSphere(10.0f, 1.0f);
        const float distance = glm::length(camera.position);
        for (const auto& [x, y] : drags) {
            camera.turn(x, y);
            SCOPED_TRACE(testing::Message() << "yaw " << camera.yaw << " pitch " << camera.pitch);
            EXPECT_NEAR(glm::length(camera.position), distance, distance * 1e-5f);
            EXPECT_NEAR(glm::dot(glm::normalize(-camera.position), camera.front), 1.0f, 1e-5f);
            EXPECT_NEAR(camera.right.y, 0.0f, 1e-6f) << "the horizon stays level";
            // The up axis through the centre, as the eye sees it (view space: x right, y up).
            const glm::vec4 seen = camera.viewMatrix() * modelOrientation(axis, 0.0f) * fileUp;
            EXPECT_NEAR(seen.x, 0.0f, 1e-5f);
            EXPECT_GT(seen.y, 0.0f);
        }
    }
}

TEST(Camera, MatricesMatchLookAtAndPerspective) {
    struct Case {
        float xOffset, yOffset;
        int zoomSteps;
        float aspect;
    };
    const Case cases[] = {
        {0, 0, 0, 500.0f / 580.0f}, {3600, 0, 0, 1.0f}, {250, 700, -30, 2.0f}, {-1234, -5000, 60, 0.5f}};
    for (const Case& c : cases) {
        Camera camera;
        camera.turn(c.xOffset, c.yOffset);
        for (int i = 0; i < std::abs(c.zoomSteps); ++i) camera.stepZoom(c.zoomSteps > 0 ? 1 : -1);
        SCOPED_TRACE(testing::Message() << "yaw " << camera.yaw << " pitch " << camera.pitch << " zoom "
                                        << camera.zoom);
        expectMatricesNear(camera.viewMatrix(), glm::lookAt(camera.position, camera.position + camera.front, camera.up),
                           1e-6f);
        expectMatricesNear(camera.projectionMatrix(c.aspect, 0.1f, 4000.0f),
                           glm::perspective(camera.zoom * 0.017453292f, c.aspect, 0.1f, 4000.0f), 1e-6f);
    }
}

TEST(Camera, TurnHoldsPitchWithinEightyNineDegrees) {
    Camera up;
    up.turn(0, 2000);
    EXPECT_EQ(up.pitch, 89.0f);
    EXPECT_NEAR(glm::length(up.front), 1.0f, 1e-6f);
    EXPECT_GT(up.front.y, 0.9998f);
    EXPECT_NEAR(glm::length(up.right), 1.0f, 1e-6f);  // still well defined at the limit

    Camera down;
    down.turn(0, -2000);
    EXPECT_EQ(down.pitch, -89.0f);

    Camera around;
    const glm::vec3 startFront = around.front;
    around.turn(3600, 0);  // 360 degrees
    EXPECT_FLOAT_EQ(around.yaw, 315.0f);
    expectNear(around.front, startFront, 1e-5f);
}

TEST(Camera, ZoomStepsStayWithinOneAndNinety) {
    struct Case {
        int direction, steps;
        float expected;
    };
    const Case cases[] = {{1, 44, 89}, {1, 45, 90}, {1, 46, 90}, {-1, 43, 2}, {-1, 44, 1}, {-1, 60, 1}, {0, 10, 45}};
    for (const Case& c : cases) {
        Camera camera;
        for (int i = 0; i < c.steps; ++i) camera.stepZoom(c.direction);
        EXPECT_EQ(camera.zoom, c.expected) << c.steps << " steps of " << c.direction;
    }
}

TEST(Camera, FrameSphereStaysBetweenThePlanesAtANarrowZoom) {
    for (const float radius : {100.0f, 173.2f}) {
        Camera camera;
        for (int i = 0; i < 44; ++i) camera.stepZoom(-1);  // zoomed in to 1 degree
        camera.frameSphere(radius, 500.0f / 580.0f);
        const glm::mat4 clip =
            camera.projectionMatrix(500.0f / 580.0f, camera.nearPlane, camera.farPlane) * camera.viewMatrix();
        // Centre, nearest and farthest points of the sphere all lie between the planes.
        for (const float along : {0.0f, radius, -radius}) {
            const glm::vec4 p = clip * glm::vec4(camera.front * along, 1.0f);
            EXPECT_LT(std::abs(p.z / p.w), 1.0f) << "radius " << radius << " point " << along;
        }
    }
}

TEST(Camera, FrameSphereFitsTheModelInTheView) {
    struct Case {
        float radius, aspect, xOffset, yOffset;
    };
    const Case cases[] = {
        {2.5f, 500.0f / 580.0f, 0, 0}, {173.2f, 500.0f / 580.0f, 0, 0}, {260.0f, 2.0f, 900, 400}, {0.0f, 1.0f, 0, 0}};
    for (const Case& c : cases) {
        Camera camera;
        camera.turn(c.xOffset, c.yOffset);
        camera.frameSphere(c.radius, c.aspect);
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << " aspect " << c.aspect);
        // The eye looks straight at the origin and is outside the sphere.
        EXPECT_NEAR(glm::dot(glm::normalize(-camera.position), camera.front), 1.0f, 1e-5f);
        EXPECT_GT(glm::length(camera.position), c.radius);
        // Points of the sphere on the view's four sides land inside the clip square.
        const glm::mat4 clip =
            camera.projectionMatrix(c.aspect, camera.nearPlane, camera.farPlane) * camera.viewMatrix();
        for (const glm::vec3& side : {camera.up, -camera.up, camera.right, -camera.right}) {
            const glm::vec4 p = clip * glm::vec4(side * c.radius, 1.0f);
            EXPECT_LT(std::abs(p.x / p.w), 1.0f);
            EXPECT_LT(std::abs(p.y / p.w), 1.0f);
            EXPECT_LT(std::abs(p.z / p.w), 1.0f);
        }
    }
}
