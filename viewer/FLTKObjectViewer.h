// The render pane: an OpenGL child window showing the model last clicked in the file list.
#pragma once

// libepoxy's GL declarations must come before any header of FLTK's GL support.
#include <epoxy/gl.h>

#include <FL/Fl_Gl_Window.H>

#include <memory>

#include "viewer/Camera.h"
#include "viewer/Model.h"
#include "viewer/Shader.h"

// The one view of the program's one pane (defined in FLTKObjectViewer.cpp).
extern Camera camera;

class FLTKObjectViewer : public Fl_Gl_Window {
public:
    // Builds the pane and arms its 60 Hz redraw timer; no GL call happens before the first draw.
    FLTKObjectViewer(int x, int y, int w, int h);
    ~FLTKObjectViewer() override;

    void draw() override;
    int handle(int event) override;

    static void viewerTimerCallback(void* viewer);

    bool isGLInitialized() const { return glInitialized; }

    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationZ = 0.0f;
    std::unique_ptr<Model> model;

private:
    // Checks for OpenGL 3.0 (ends the process with status -1 without it), enables the
    // depth test and builds the shader from the shaders folder beside the executable.
    void initGL();
    // Makes the pane's context current and initialised for a model load; false while
    // the pane is not shown and so has no context.
    bool prepareContextForLoad();

    std::unique_ptr<Shader> shader;
    bool glInitialized = false;
};
