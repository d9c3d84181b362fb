// The OpenGL calls of the render pane and the offscreen renderer. On Linux
// libepoxy resolves them; on Windows, whose opengl32 exports GL 1.1 alone, the
// program fetches the later ones itself from the current context.
#pragma once

#ifdef _WIN32
#include "viewer/GlCallsWindows.h"
#else
#include <epoxy/gl.h>

// The current context's GL version as major * 10 + minor; 0 when none is current.
inline int glContextVersion() {
    return epoxy_gl_version();
}
#endif
