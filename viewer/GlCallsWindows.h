// The GL calls past 1.1 that the program makes, each a pointer fetched through
// wglGetProcAddress. Included through viewer/GlCalls.h only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <GL/gl.h>
#include <GL/glext.h>

// Each later call: its name and its pointer type from glext.h.
#define DRAVENMOSS_GL_CALLS(CALL)                                                   \
    CALL(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                   \
    CALL(glAttachShader, PFNGLATTACHSHADERPROC)                                     \
    CALL(glBindBuffer, PFNGLBINDBUFFERPROC)                                         \
    CALL(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                               \
    CALL(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                             \
    CALL(glBindVertexArray, PFNGLBINDVERTEXARRAYPROC)                               \
    CALL(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                               \
    CALL(glBufferData, PFNGLBUFFERDATAPROC)                                         \
    CALL(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                 \
    CALL(glCompileShader, PFNGLCOMPILESHADERPROC)                                   \
    CALL(glCreateProgram, PFNGLCREATEPROGRAMPROC)                                   \
    CALL(glCreateShader, PFNGLCREATESHADERPROC)                                     \
    CALL(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                   \
    CALL(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                         \
    CALL(glDeleteProgram, PFNGLDELETEPROGRAMPROC)                                   \
    CALL(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                       \
    CALL(glDeleteShader, PFNGLDELETESHADERPROC)                                     \
    CALL(glDeleteVertexArrays, PFNGLDELETEVERTEXARRAYSPROC)                         \
    CALL(glDisableVertexAttribArray, PFNGLDISABLEVERTEXATTRIBARRAYPROC)             \
    CALL(glEnableVertexAttribArray, PFNGLENABLEVERTEXATTRIBARRAYPROC)               \
    CALL(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)               \
    CALL(glGenBuffers, PFNGLGENBUFFERSPROC)                                         \
    CALL(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                               \
    CALL(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                             \
    CALL(glGenVertexArrays, PFNGLGENVERTEXARRAYSPROC)                               \
    CALL(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC)                                 \
    CALL(glGetBufferSubData, PFNGLGETBUFFERSUBDATAPROC)                             \
    CALL(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC)                           \
    CALL(glGetProgramiv, PFNGLGETPROGRAMIVPROC)                                     \
    CALL(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC)                             \
    CALL(glGetShaderiv, PFNGLGETSHADERIVPROC)                                       \
    CALL(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC)                         \
    CALL(glIsBuffer, PFNGLISBUFFERPROC)                                             \
    CALL(glIsVertexArray, PFNGLISVERTEXARRAYPROC)                                   \
    CALL(glLinkProgram, PFNGLLINKPROGRAMPROC)                                       \
    CALL(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)                       \
    CALL(glRenderbufferStorageMultisample, PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC) \
    CALL(glShaderSource, PFNGLSHADERSOURCEPROC)                                     \
    CALL(glUniform1i, PFNGLUNIFORM1IPROC)                                           \
    CALL(glUniform3f, PFNGLUNIFORM3FPROC)                                           \
    CALL(glUniform3fv, PFNGLUNIFORM3FVPROC)                                         \
    CALL(glUniformMatrix4fv, PFNGLUNIFORMMATRIX4FVPROC)                             \
    CALL(glUseProgram, PFNGLUSEPROGRAMPROC)                                         \
    CALL(glVertexAttrib2f, PFNGLVERTEXATTRIB2FPROC)                                 \
    CALL(glVertexAttrib4f, PFNGLVERTEXATTRIB4FPROC)                                 \
    CALL(glVertexAttribPointer, PFNGLVERTEXATTRIBPOINTERPROC)

// The pointers are named apart from the calls, so that a header of the toolkit's
// that declares a call itself does not clash with them.
#define DRAVENMOSS_GL_DECLARE(name, type) extern type dravenmoss_##name;
// Expands each row of the list into one extern declaration, so CALL(glUseProgram,
// PFNGLUSEPROGRAMPROC) becomes "extern PFNGLUSEPROGRAMPROC dravenmoss_glUseProgram;".
// GlCallsWindows.cpp expands the same list to define the pointers as null and again to fetch them,
// so a new call needs one row here and its matching #define below. Those #defines do not disturb
// the later expansions: there the name is only pasted or turned into a string, which the
// preprocessor does before replacing macros, so the driver is still asked for "glUseProgram". The
// pointers stay null until glContextVersion() has run with a context current; a listed call made
// earlier goes through a null pointer.
DRAVENMOSS_GL_CALLS(DRAVENMOSS_GL_DECLARE)
#undef DRAVENMOSS_GL_DECLARE

#define glActiveTexture dravenmoss_glActiveTexture
#define glAttachShader dravenmoss_glAttachShader
#define glBindBuffer dravenmoss_glBindBuffer
#define glBindFramebuffer dravenmoss_glBindFramebuffer
#define glBindRenderbuffer dravenmoss_glBindRenderbuffer
#define glBindVertexArray dravenmoss_glBindVertexArray
#define glBlitFramebuffer dravenmoss_glBlitFramebuffer
#define glBufferData dravenmoss_glBufferData
#define glCheckFramebufferStatus dravenmoss_glCheckFramebufferStatus
#define glCompileShader dravenmoss_glCompileShader
#define glCreateProgram dravenmoss_glCreateProgram
#define glCreateShader dravenmoss_glCreateShader
#define glDeleteBuffers dravenmoss_glDeleteBuffers
#define glDeleteFramebuffers dravenmoss_glDeleteFramebuffers
#define glDeleteProgram dravenmoss_glDeleteProgram
#define glDeleteRenderbuffers dravenmoss_glDeleteRenderbuffers
#define glDeleteShader dravenmoss_glDeleteShader
#define glDeleteVertexArrays dravenmoss_glDeleteVertexArrays
#define glDisableVertexAttribArray dravenmoss_glDisableVertexAttribArray
#define glEnableVertexAttribArray dravenmoss_glEnableVertexAttribArray
#define glFramebufferRenderbuffer dravenmoss_glFramebufferRenderbuffer
#define glGenBuffers dravenmoss_glGenBuffers
#define glGenFramebuffers dravenmoss_glGenFramebuffers
#define glGenRenderbuffers dravenmoss_glGenRenderbuffers
#define glGenVertexArrays dravenmoss_glGenVertexArrays
#define glGenerateMipmap dravenmoss_glGenerateMipmap
#define glGetBufferSubData dravenmoss_glGetBufferSubData
#define glGetProgramInfoLog dravenmoss_glGetProgramInfoLog
#define glGetProgramiv dravenmoss_glGetProgramiv
#define glGetShaderInfoLog dravenmoss_glGetShaderInfoLog
#define glGetShaderiv dravenmoss_glGetShaderiv
#define glGetUniformLocation dravenmoss_glGetUniformLocation
#define glIsBuffer dravenmoss_glIsBuffer
#define glIsVertexArray dravenmoss_glIsVertexArray
#define glLinkProgram dravenmoss_glLinkProgram
#define glRenderbufferStorage dravenmoss_glRenderbufferStorage
#define glRenderbufferStorageMultisample dravenmoss_glRenderbufferStorageMultisample
#define glShaderSource dravenmoss_glShaderSource
#define glUniform1i dravenmoss_glUniform1i
#define glUniform3f dravenmoss_glUniform3f
#define glUniform3fv dravenmoss_glUniform3fv
#define glUniformMatrix4fv dravenmoss_glUniformMatrix4fv
#define glUseProgram dravenmoss_glUseProgram
#define glVertexAttrib2f dravenmoss_glVertexAttrib2f
#define glVertexAttrib4f dravenmoss_glVertexAttrib4f
#define glVertexAttribPointer dravenmoss_glVertexAttribPointer

// Fetches the calls above from the context current on this thread and returns
// its version as major * 10 + minor: 0 when no context is current, 11 when a
// call past 1.1 is missing (so the caller refuses it as too old).
int glContextVersion();
