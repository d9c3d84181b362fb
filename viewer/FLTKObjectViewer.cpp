#include "viewer/FLTKObjectViewer.h"

#include <FL/Fl.H>
#include <FL/gl.h>

#include <cstdlib>
#include <string>

#include "core/Console.h"
#include "viewer/ModelDrawing.h"
#include "viewer/ModelFacts.h"

Camera camera;

namespace {

float lastMouseX = 400.0f;
float lastMouseY = 300.0f;
constexpr double timerPeriod = 1.0 / 60.0;
// While a model is read the pane looks for its end more often, so the click does not
// wait most of a frame's period for its upload.
constexpr double readingPeriod = 1.0 / 250.0;
// Long enough that a drag or held key does not pay for it each frame.
constexpr std::chrono::milliseconds frameMemoryDelay(200);
constexpr float rotationStep = 5.0f;
// Both shaders declare "#version 330".
constexpr int requiredGLVersion = 33;

// Writes the text over the cleared pane with the toolkit's GL text, which works in
// the legacy pipeline: no program and no vertex array may be bound.
void drawText(const std::string& text, int width, int height) {
    glUseProgram(0);
    glBindVertexArray(0);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gl_font(FL_HELVETICA, 14);
    gl_color(FL_BLACK);
    gl_draw(text.c_str(), 10, 10, width - 20, height - 20, Fl_Align(FL_ALIGN_CENTER | FL_ALIGN_WRAP));
    glEnable(GL_DEPTH_TEST);
}

}  // namespace

bool ViewState::operator==(const ViewState& o) const {
    return position == o.position && front == o.front && up == o.up && zoom == o.zoom && rotationZ == o.rotationZ &&
           upAxis == o.upAxis && bedGrid == o.bedGrid && width == o.width && height == o.height;
}

FLTKObjectViewer::FLTKObjectViewer(int x, int y, int w, int h)
    : Fl_Gl_Window(x, y, w, h, "3dObject Viewer"), model(std::make_unique<Model>()) {
    model->prepareContext = [this] { return prepareContextForLoad(); };
    // Each new model is framed whole: the eye moves along its viewing direction until
    // the model's bounding sphere fills the view.
    model->loaded = [this](const Model& loadedModel) {
        camera.frameSphere(loadedModel.boundingRadius, float(this->w()) / float(this->h()));
    };
    Fl::add_timeout(timerPeriod, viewerTimerCallback, this);
}

FLTKObjectViewer::~FLTKObjectViewer() {
    // A pane destroyed while the event loop still runs must not get another tick.
    Fl::remove_timeout(viewerTimerCallback, this);
    hide();
    model->abandonGL();  // nothing is left to delete unless the pane never had a context
    if (shaders) shaders->abandon();
    bedGrid.abandon();
    frameMemory.abandon();
}

void FLTKObjectViewer::hide() {
    if (context() && glInitialized) {
        make_current();
        model->releaseGL();
        shaders.reset();
        bedGrid.reset();
        gridFor = GridFor();
        frameMemory = FrameMemory();
        frameHeld = false;
    }
    Fl_Gl_Window::hide();
}

void FLTKObjectViewer::viewerTimerCallback(void* viewer) {
    auto* pane = static_cast<FLTKObjectViewer*>(viewer);
    if (pane->model->isReading() && pane->model->finishBackgroundLoad()) {
        pane->redraw();
    } else if (pane->glInitialized && pane->currentView() != pane->drawnView) {
        pane->redraw();
    } else if (pane->frameHeld && pane->shown() && pane->context() &&
               std::chrono::steady_clock::now() - pane->lastFrame >= frameMemoryDelay) {
        pane->make_current();
        pane->frameMemory.release();
        pane->frameHeld = false;
    }
    Fl::repeat_timeout(pane->model->isReading() ? readingPeriod : timerPeriod, viewerTimerCallback, viewer);
}

ViewState FLTKObjectViewer::currentView() const {
    return {camera.position, camera.front, camera.up, camera.zoom, rotationZ, upAxis, showBedGrid, w(), h()};
}

std::string FLTKObjectViewer::message() const {
    return refusal.empty() ? model->failure : refusal;
}

void FLTKObjectViewer::initGL() {
    const int version = epoxy_gl_version();
    if (version == 0) {
        console::err("Failed to initialize GLAD");
        std::exit(-1);
    }
    glInitialized = true;
    if (version < requiredGLVersion) {
        refusal = "The 3D preview needs OpenGL 3.3; this display offers OpenGL " + std::to_string(version / 10) + "." +
                  std::to_string(version % 10) + ".";
        console::err(refusal);
        return;
    }
    glEnable(GL_DEPTH_TEST);
    shaders = std::make_unique<ModelShaders>();
    shaders->build();
    // Missing or broken shader files are reported once, by the model's programs.
    if (shaders->linked()) bedGrid.build();
}

void FLTKObjectViewer::rebuildForNewContext() {
    model->abandonGL();
    if (shaders) shaders->abandon();
    shaders.reset();
    bedGrid.abandon();
    gridFor = GridFor();
    frameMemory.abandon();
    glInitialized = false;
    initGL();
    if (refusal.empty() && !model->shownPath.empty() && !model->hasPending()) model->loadModel(model->shownPath);
}

bool FLTKObjectViewer::prepareContextForLoad() {
    if (!shown()) return false;
    make_current();
    if (!glInitialized) initGL();
    return refusal.empty();
}

void FLTKObjectViewer::draw() {
    if (!glInitialized) {
        initGL();
    } else if (!context_valid()) {
        rebuildForNewContext();
    }
    drawnView = currentView();
    if (!valid()) glViewport(0, 0, w(), h());
    clearToBackground();
    if (!refusal.empty()) {
        drawText(refusal, w(), h());
        return;
    }
    if (model->hasPending()) model->loadPending();
    announceShownModel();
    glEnable(GL_DEPTH_TEST);
    drawModel();
    if (!model->meshes.empty()) {
        frameHeld = true;
        lastFrame = std::chrono::steady_clock::now();
    }
    if (!model->failure.empty()) drawText(model->failure, w(), h());
}

// Each load ends in a frame (its own, or the one the finished background read asks for).
void FLTKObjectViewer::announceShownModel() {
    const std::string shown = model->failure.empty() && !model->meshes.empty() ? model->shownPath : "";
    if (shown == announcedModel && model->extent == announcedExtent) return;
    announcedModel = shown;
    announcedExtent = model->extent;
    if (onShownModelChanged) onShownModelChanged();
}

void FLTKObjectViewer::drawModel() {
    const float aspect = float(w()) / float(h());
    const glm::mat4 orientation = modelOrientation(upAxis, rotationZ);
    // A headlight: whichever side the turntable shows is lit, from outside the model.
    drawMeshes(*shaders, model->meshes, camera, camera.position, orientation, aspect);
    if (!showBedGrid || model->meshes.empty()) return;
    const GridFor wanted{model->extent, upAxis, modelUnit(model->shownPath) == "mm"};
    if (!(wanted == gridFor)) {
        bedGrid.upload(bedGridLines(wanted.extent, wanted.up, wanted.millimetres));
        gridFor = wanted;
    }
    bedGrid.draw(modelViewProjection(camera, orientation, aspect));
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
            redraw();
            return 1;
        }
        case FL_FOCUS:
        case FL_UNFOCUS:
        case FL_MOVE:
            return 1;
        case FL_KEYDOWN: {
            const int key = Fl::event_key();
            const bool plain = (Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META)) == 0;
            if ((key == FL_Page_Down || key == FL_Page_Up) && plain && onPageStep) {
                onPageStep(key == FL_Page_Down ? 1 : -1);
                return 1;
            }
            // As a drag would move the model's front: up, down, left, right.
            if (key == FL_Up || key == 'w') camera.orbit(0.0f, rotationStep);
            if (key == FL_Down || key == 's') camera.orbit(0.0f, -rotationStep);
            if (key == FL_Left || key == 'a') camera.orbit(-rotationStep, 0.0f);
            if (key == FL_Right || key == 'd') camera.orbit(rotationStep, 0.0f);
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
