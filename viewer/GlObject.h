// A move-only owner of one OpenGL object name, deleted when the owner goes, so a
// replaced model or a rebuilt shader gives its names back to the driver.
#pragma once

enum class GlKind { Buffer, VertexArray, Texture, Program, Framebuffer, Renderbuffer };

class GlObject {
public:
    GlObject() = default;
    GlObject(GlKind kind, unsigned int name) : kind_(kind), name_(name) {}
    ~GlObject() { reset(); }
    GlObject(GlObject&& other) noexcept : kind_(other.kind_), name_(other.release()) {}
    GlObject& operator=(GlObject&& other) noexcept;
    GlObject(const GlObject&) = delete;
    GlObject& operator=(const GlObject&) = delete;

    unsigned int name() const { return name_; }
    explicit operator bool() const { return name_ != 0; }
    // Deletes the object; needs the context that made it current.
    void reset();
    // Forgets the name without a GL call: its context is gone and took the object with it.
    unsigned int release();

private:
    GlKind kind_ = GlKind::Buffer;
    unsigned int name_ = 0;
};

// A new object of the kind.
GlObject createGlObject(GlKind kind);
