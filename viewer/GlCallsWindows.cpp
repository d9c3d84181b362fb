// Windows' opengl32 exports GL 1.1; every later call is asked of the driver
// behind the current context. The pointers are fetched again for each new
// context, as Windows allows them to differ between pixel formats.
#include "viewer/GlCalls.h"

#include <cstdio>

#define DRAVENMOSS_GL_DEFINE(name, type) type dravenmoss_##name = nullptr;
DRAVENMOSS_GL_CALLS(DRAVENMOSS_GL_DEFINE)
#undef DRAVENMOSS_GL_DEFINE

namespace {

// wglGetProcAddress answers some drivers' unknown names with 1, 2, 3 or -1 rather than null.
PROC glCall(const char* name) {
    const PROC call = wglGetProcAddress(name);
    const auto value = reinterpret_cast<INT_PTR>(call);
    if (value >= -1 && value <= 3) return nullptr;
    return call;
}

}  // namespace

int glContextVersion() {
    if (wglGetCurrentContext() == nullptr) return 0;
    const auto* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    // "4.5 (Compatibility Profile) Mesa …": the numbers come first.
    if (text == nullptr || std::sscanf(text, "%d.%d", &major, &minor) != 2) return 0;
    bool complete = true;
#define DRAVENMOSS_GL_FETCH(name, type)                        \
    dravenmoss_##name = reinterpret_cast<type>(glCall(#name)); \
    complete = complete && dravenmoss_##name != nullptr;
    DRAVENMOSS_GL_CALLS(DRAVENMOSS_GL_FETCH)
#undef DRAVENMOSS_GL_FETCH
    return complete ? major * 10 + minor : 11;
}
