// Placeholder until the viewer lands: the render pane.
#pragma once

#include <FL/Fl_Gl_Window.H>

#include <memory>

#include "viewer/Model.h"

class FLTKObjectViewer : public Fl_Gl_Window {
public:
    FLTKObjectViewer(int x, int y, int w, int h)
        : Fl_Gl_Window(x, y, w, h, "3dObject Viewer"), model(std::make_unique<Model>()) {}
    void draw() override {}
    std::unique_ptr<Model> model;
};
