// Placeholder until the viewer lands: the model shown in the render pane.
#pragma once

#include <string>

class Model {
public:
    virtual ~Model() = default;
    void loadModel(std::string path) { (void)path; }
};
