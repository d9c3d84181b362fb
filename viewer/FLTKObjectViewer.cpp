#include "viewer/FLTKObjectViewer.h"

#include <FL/Fl.H>

#include <glm/gtc/matrix_transform.hpp>

#include <cstdlib>
#include <string>

#include "platform/Platform.h"
#include "core/Console.h"

Camera camera;

namespace {

float lastMouseX = 400.0f;
float lastMouseY = 300.0f;
// Starts where the eye starts and moves with the eye's placement for each model, so a
// large model is lit from outside rather than from within its own volume.
glm::vec3 lightPosition(-5.0f, 25.0f, 45.0f);

constexpr double timerPeriod = 1.0 / 60.0;
constexpr float nearPlane = 0.1f;
constexpr float farPlane = 4000.0f;
constexpr float rotationStep = 5.0f;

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

std::string shaderPath(const char* fileName) {
    const char separator = static_cast<char>(platform::nativePathForm().separator);
    return shaderFolder() + separator + fileName;
}

}  // namespace

FLTKObjectViewer::FLTKObjectViewer(int x, int y, int w, int h)
    : Fl_Gl_Window(x, y, w, h, "3dObject Viewer"), model(std::make_unique<Model>()) {
    model->prepareContext = [this] { return prepareContextForLoad(); };
    // Each new model is framed whole: the eye moves along its viewing direction until
    // the model's bounding sphere fits the view, and the light goes with it.
    model->loaded = [this](const Model& loadedModel) {
        camera.frameSphere(loadedModel.boundingRadius, float(this->w()) / float(this->h()), farPlane);
        lightPosition = camera.position;
    };
    Fl::add_timeout(timerPeriod, viewerTimerCallback, this);
}

FLTKObjectViewer::~FLTKObjectViewer() {
    // A pane destroyed while the event loop still runs must not get another tick.
    Fl::remove_timeout(viewerTimerCallback, this);
}

void FLTKObjectViewer::viewerTimerCallback(void* viewer) {
    auto* pane = static_cast<FLTKObjectViewer*>(viewer);
    pane->redraw();
    Fl::repeat_timeout(timerPeriod, viewerTimerCallback, viewer);
}

void FLTKObjectViewer::initGL() {
    if (epoxy_gl_version() < 30) {
        console::err("Failed to initialize GLAD");
        std::exit(-1);
    }
    glEnable(GL_DEPTH_TEST);
    const std::string vertexPath = shaderPath("model_loading.vs");
    const std::string fragmentPath = shaderPath("model_loading.fs");
    shader = std::make_unique<Shader>();
    shader->build(vertexPath.c_str(), fragmentPath.c_str());
    glInitialized = true;
}

bool FLTKObjectViewer::prepareContextForLoad() {
    if (!shown()) return false;
    make_current();
    if (!glInitialized) initGL();
    return true;
}

void FLTKObjectViewer::draw() {
    if (!glInitialized) initGL();
    if (model->hasPending()) model->loadPending();
    if (!valid()) {
        glViewport(0, 0, w(), h());
        glEnable(GL_DEPTH_TEST);
    }
    glClearColor(0.5f, 0.5f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    shader->use();
    shader->setUniformVec3("objectColor", 1.0f, 0.5f, 0.31f);
    shader->setUniformVec3("lightColor", 1.0f, 1.0f, 1.0f);
    shader->setUniformVec3("lightPos", lightPosition);
    shader->setUniformVec3("viewPos", camera.position);
    shader->setUniformMat4("projection", camera.projectionMatrix(float(w()) / float(h()), nearPlane, farPlane));
    shader->setUniformMat4("view", camera.viewMatrix());
    glm::mat4 modelMatrix(1.0f);
    modelMatrix = glm::rotate(modelMatrix, degreesToRadians(rotationX), glm::vec3(1.0f, 0.0f, 0.0f));
    modelMatrix = glm::rotate(modelMatrix, degreesToRadians(rotationY), glm::vec3(0.0f, 1.0f, 0.0f));
    modelMatrix = glm::rotate(modelMatrix, degreesToRadians(rotationZ), glm::vec3(0.0f, 0.0f, 1.0f));
    shader->setUniformMat4("model", modelMatrix);

    for (const Mesh& mesh : model->meshes) mesh.draw(*shader);
}

int FLTKObjectViewer::handle(int event) {
    switch (event) {
        case FL_PUSH:
            if (Fl::focus() != this) take_focus();
            lastMouseX = float(Fl::event_x());
            lastMouseY = float(Fl::event_y());
            return 1;
        case FL_DRAG: {
            const float x = float(Fl::event_x());
            const float y = float(Fl::event_y());
            const float xOffset = x - lastMouseX;
            const float yOffset = lastMouseY - y;  // window y grows downwards
            lastMouseX = x;
            lastMouseY = y;
            camera.turn(xOffset, yOffset);
            return 1;
        }
        case FL_FOCUS:
        case FL_UNFOCUS:
        case FL_MOVE:
            return 1;
        case FL_KEYDOWN: {
            const int key = Fl::event_key();
            if (key == FL_Up || key == 'w') rotationX -= rotationStep;
            if (key == FL_Down || key == 's') rotationX += rotationStep;
            if (key == FL_Left || key == 'a') rotationY -= rotationStep;
            if (key == FL_Right || key == 'd') rotationY += rotationStep;
            if (key == 'q') {
                rotationZ -= rotationStep;
            } else if (key == 'e') {
                rotationZ += rotationStep;
            }
            redraw();
            return 1;
        }
        case FL_MOUSEWHEEL:
            camera.stepZoom(Fl::event_dy());
            redraw();
            return 1;
        default:
            return Fl_Gl_Window::handle(event);
    }
}
