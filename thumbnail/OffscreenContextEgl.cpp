// The offscreen context on Linux: EGL with no window (Mesa's surfaceless
// platform where there is one, else the default display with a small pbuffer).
#include <epoxy/egl.h>

#include <mutex>

#include "thumbnail/OffscreenContext.h"

namespace thumbnail {
namespace {

// Both the list and the name are padded with spaces, so a name that is only the beginning of a
// longer extension name does not match. EGL may answer a query with null, which counts as an empty
// list.
bool hasExtension(const char* list, const std::string& name) {
    if (list == nullptr) return false;
    const std::string all = std::string(" ") + list + " ";
    return all.find(" " + name + " ") != std::string::npos;
}

// One display for the process, initialised once and never terminated: terminating
// it would pull the contexts of every other worker thread away with it.
struct Display {
    EGLDisplay display = EGL_NO_DISPLAY;
    std::string error;
};

// Workers may arrive here together: call_once lets one of them initialise while the others wait.
// After that the struct is only read, so the reference needs no lock.
const Display& processDisplay() {
    static Display shared;
    static std::once_flag once;
    std::call_once(once, [] {
        const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
        if (hasExtension(client, "EGL_MESA_platform_surfaceless"))
            shared.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (shared.display == EGL_NO_DISPLAY) shared.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
        EGLint major = 0, minor = 0;
        if (shared.display == EGL_NO_DISPLAY || !eglInitialize(shared.display, &major, &minor)) {
            // A display that failed to initialise is set back to none, so start has one value to
            // test. The failure stays for the life of the process, as the block does not run
            // again.
            shared.display = EGL_NO_DISPLAY;
            shared.error = "no EGL display for offscreen rendering";
        }
    });
    return shared;
}

class EglContext : public OffscreenContext {
public:
    ~EglContext() override {
        // start makes the surface only after the context, so without a context there is nothing to
        // destroy here.
        if (context == EGL_NO_CONTEXT) return;
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        eglDestroyContext(display, context);
    }

    bool makeCurrent() override { return eglMakeCurrent(display, surface, surface, context); }

    void release() override {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        // Drops the rest of the EGL state kept for this thread, such as its bound API.
        eglReleaseThread();
    }

    // Fills the handles in order and leaves the new context current on the calling thread. On
    // failure it returns at once; what was made so far is left to the destructor.
    bool start(std::string& error) {
        const Display& shared = processDisplay();
        if (shared.display == EGL_NO_DISPLAY) {
            error = shared.error;
            return false;
        }
        display = shared.display;
        // The bound API belongs to the thread and starts as OpenGL ES; eglCreateContext makes a
        // context of whichever API is bound, so this has to come first.
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = "this EGL offers no desktop OpenGL";
            return false;
        }
        // Without a surface where the display allows it; otherwise a pbuffer of one
        // pixel, which only has to make the context current.
        const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
        const bool surfaceless = hasExtension(extensions, "EGL_KHR_surfaceless_context");
        const EGLint configWanted[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                       EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        // eglChooseConfig can succeed and still match nothing, hence the test of the count as
        // well.
        if (!eglChooseConfig(display, configWanted, &config, 1, &found) || found == 0) {
            if (!surfaceless || !hasExtension(extensions, "EGL_KHR_no_config_context")) {
                error = "no EGL configuration for OpenGL";
                return false;
            }
            // Going without a configuration is open only to surfaceless contexts, because a
            // pbuffer cannot be made without one.
            config = EGL_NO_CONFIG_KHR;
        }
        const EGLint contextWanted[] = {
            EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
            EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
        context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextWanted);
        if (context == EGL_NO_CONTEXT) {
            error = "no OpenGL 3.3 core context from EGL";
            return false;
        }
        if (!surfaceless && config != EGL_NO_CONFIG_KHR) {
            const EGLint pbufferSize[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
            surface = eglCreatePbufferSurface(display, config, pbufferSize);
        }
        // If the pbuffer could not be made, `surface` is still EGL_NO_SURFACE, and the failure is
        // reported here.
        if (!eglMakeCurrent(display, surface, surface, context)) {
            error = "the offscreen OpenGL context cannot be made current";
            return false;
        }
        return true;
    }

private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    EGLSurface surface = EGL_NO_SURFACE;
};

}  // namespace

std::unique_ptr<OffscreenContext> OffscreenContext::create(std::string& error) {
    auto context = std::make_unique<EglContext>();
    if (!context->start(error)) return nullptr;
    return context;
}

}  // namespace thumbnail
