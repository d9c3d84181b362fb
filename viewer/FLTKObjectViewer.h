// The render pane: an OpenGL child window showing the model last clicked in the file list.
#pragma once

// libepoxy's GL declarations must come before any header of FLTK's GL support.
#include <epoxy/gl.h>

#include <FL/Fl_Gl_Window.H>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "viewer/BedGrid.h"
#include "viewer/Camera.h"
#include "viewer/Model.h"
#include "viewer/ModelDrawing.h"

// The one view of the program's one pane (defined in FLTKObjectViewer.cpp).
extern Camera camera;

// What a frame shows besides the model: when none of it changes, nothing is redrawn.
struct ViewState {
    glm::vec3 position{0.0f}, front{0.0f}, up{0.0f};
    float zoom = 0.0f, rotationZ = 0.0f;
    UpAxis upAxis = UpAxis::Z;
    bool bedGrid = false;
    int width = 0, height = 0;
    bool operator==(const ViewState& other) const;
    bool operator!=(const ViewState& other) const { return !(*this == other); }
};

class FLTKObjectViewer : public Fl_Gl_Window {
public:
    // Builds the pane and arms its 60 Hz timer; no GL call happens before the first draw.
    FLTKObjectViewer(int x, int y, int w, int h);
    ~FLTKObjectViewer() override;

    void draw() override;
    int handle(int event) override;
    // Gives the GL objects back while the context that holds them still exists.
    void hide() override;

    // Shows a model whose background read has finished; otherwise redraws only when
    // the view moved since the last frame, and once the view has been still for a
    // moment lets the driver free what it kept of the last frame.
    static void viewerTimerCallback(void* viewer);

    bool isGLInitialized() const { return glInitialized; }
    // A model's frame was drawn and its driver data not yet let go (tests).
    bool holdsLastFrame() const { return frameHeld; }
    // The text the pane shows in place of a model: why the last load failed, or why
    // the display cannot draw at all; empty while a model (or nothing yet) is shown.
    std::string message() const;

    // The roll of Q and E, degrees about the view's z axis; W A S D and the arrows
    // turn the camera about the model as a drag does.
    float rotationZ = 0.0f;
    // Which axis of the file is up; both apply from the next frame on.
    UpAxis upAxis = UpAxis::Z;
    // The faint grid under the model ("View/Bed Grid").
    bool showBedGrid = false;
    std::unique_ptr<Model> model;
    // Page Down (+1) and Page Up (-1) in the pane step through the file list,
    // which the pane does not know; unset, the pane ignores them.
    std::function<void(int step)> onPageStep;
    // Told when the model on screen changed: another one shown, or none (cleared by a
    // failed load); model->shownPath and model->extent then say which.
    std::function<void()> onShownModelChanged;

private:
    // Checks for OpenGL 3.3 (refuses to draw below it, and ends the process with status -1
    // when no version can be read at all), enables the depth test and builds the shader
    // from the shaders folder beside the executable.
    void initGL();
    // A context made anew (after the pane was hidden) holds none of the old names:
    // the shader is built and the model read again.
    void rebuildForNewContext();
    // Makes the pane's context current and initialised for a model load; false while
    // the pane is not shown and so has no context, or cannot draw.
    bool prepareContextForLoad();
    ViewState currentView() const;
    void drawModel();

    std::unique_ptr<ModelShaders> shaders;
    BedGrid bedGrid;
    // What the uploaded grid lines were made for; redone when the model or the axis changes.
    struct GridFor {
        glm::vec3 extent{-1.0f};
        UpAxis up = UpAxis::Z;
        bool millimetres = false;
        bool operator==(const GridFor& o) const {
            return extent == o.extent && up == o.up && millimetres == o.millimetres;
        }
    } gridFor;
    FrameMemory frameMemory;
    // A frame of a model was drawn and the driver may still hold what it sorted for it.
    bool frameHeld = false;
    std::chrono::steady_clock::time_point lastFrame;
    bool glInitialized = false;
    std::string refusal;  // why this display's OpenGL cannot draw the pane
    ViewState drawnView;
    std::string announcedModel;  // the path of the model last told of, "" for none
    glm::vec3 announcedExtent{0.0f};
    void announceShownModel();
};
