// An OpenGL context of at least 3.3 that draws without a window on the screen,
// one per thumbnail worker. Linux: EGL (OffscreenContextEgl.cpp); Windows: WGL
// on a hidden window (OffscreenContextWgl.cpp).
#pragma once

#include <memory>
#include <string>

namespace thumbnail {

class OffscreenContext {
public:
    // A context current on the calling thread, or null with the reason in `error`.
    static std::unique_ptr<OffscreenContext> create(std::string& error);
    // Destroys the context; the caller has deleted its GL names under it first.
    virtual ~OffscreenContext() = default;

    // Makes the context current on the calling thread; false when it cannot be.
    virtual bool makeCurrent() = 0;
    // Leaves the calling thread with no context current.
    virtual void release() = 0;

protected:
    OffscreenContext() = default;
    OffscreenContext(const OffscreenContext&) = delete;
    OffscreenContext& operator=(const OffscreenContext&) = delete;
};

}  // namespace thumbnail
