/*
 * Ties an OpenGL name to the kind of object it stands for, so that one type can create, hand over
 * and delete six kinds of object. createGlObject takes a fresh name from the driver, reset gives
 * it back through the delete call of its kind, and release lets go of it without deleting. Name 0
 * means that nothing is held, and moving relies on this to leave one owner for each name.
 * Creating, and resetting an object that holds a name, need the context of that name current.
 */
#include "viewer/GlObject.h"

#include "viewer/GlCalls.h"

// Takes over the other object's name and leaves the other at 0, so the name is not deleted twice.
// Without the self check, assigning an object to itself would delete the very name it is meant to
// keep.
GlObject& GlObject::operator=(GlObject&& other) noexcept {
    if (this != &other) {
        // Must come before kind_ changes: the old name has to be deleted as its old kind. A buffer
        // assigned over by a texture would otherwise pass its buffer name to glDeleteTextures.
        reset();
        kind_ = other.kind_;
        name_ = other.release();
    }
    return *this;
}

// Repeated calls are harmless, since the first one leaves the name at 0. An empty object returns
// before any GL call and so needs no context.
void GlObject::reset() {
    if (name_ == 0) return;
    // A kind added to GlKind needs a case here and in createGlObject; without one here, its name
    // would be set to 0 below and never deleted.
    switch (kind_) {
        case GlKind::Buffer:
            glDeleteBuffers(1, &name_);
            break;
        case GlKind::VertexArray:
            glDeleteVertexArrays(1, &name_);
            break;
        case GlKind::Texture:
            // Texture names belong to GL 1.1, which Windows' opengl32 exports itself, so this call
            // and glGenTextures are not in the fetched list.
            glDeleteTextures(1, &name_);
            break;
        case GlKind::Program:
            glDeleteProgram(name_);
            break;
        case GlKind::Framebuffer:
            glDeleteFramebuffers(1, &name_);
            break;
        case GlKind::Renderbuffer:
            glDeleteRenderbuffers(1, &name_);
            break;
    }
    name_ = 0;
}

// Makes no GL call, so it works without a context. The object forgets the name, and deleting it is
// then up to whoever receives the return value.
unsigned int GlObject::release() {
    const unsigned int name = name_;
    name_ = 0;
    return name;
}

GlObject createGlObject(GlKind kind) {
    // Stays 0 if the driver hands out no name, which gives an empty object that reset ignores.
    GLuint name = 0;
    switch (kind) {
        case GlKind::Buffer:
            glGenBuffers(1, &name);
            break;
        case GlKind::VertexArray:
            glGenVertexArrays(1, &name);
            break;
        case GlKind::Texture:
            glGenTextures(1, &name);
            break;
        case GlKind::Program:
            // Unlike the glGen calls, which fill an array of names, this one returns its single
            // name, or 0 on failure.
            name = glCreateProgram();
            break;
        case GlKind::Framebuffer:
            glGenFramebuffers(1, &name);
            break;
        case GlKind::Renderbuffer:
            glGenRenderbuffers(1, &name);
            break;
    }
    return GlObject(kind, name);
}
