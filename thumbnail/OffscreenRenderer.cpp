// The renderer behind Renderer::create: an offscreen context of the system's
// (thumbnail/OffscreenContext.h), drawing into a multisampled framebuffer object
// and read back.
#include <assimp/mesh.h>

#include <algorithm>

#include "platform/Platform.h"
#include "thumbnail/OffscreenContext.h"
#ifndef DRAVENMOSS_WITHOUT_THREEMF_READER
#include "thumbnail/PackagePicture.h"
#endif
#include "thumbnail/Thumbnails.h"
#include "viewer/Camera.h"
#include "viewer/GlCalls.h"
#include "viewer/Model.h"
#include "viewer/ModelDrawing.h"
#include "viewer/ModelReading.h"
#include "viewer/Shader.h"
#include "viewer/TextureLoading.h"

namespace thumbnail {
namespace {

constexpr int requiredGLVersion = 33;

// Smooth edges where they cost next to nothing: a GPU draws four samples a pixel
// for about the price of one, Mesa's software renderers for about twice the price
// of the whole thumbnail, which then is better spent on the next model.
int samplesFor(const char* renderer) {
    const std::string name = renderer != nullptr ? renderer : "";
    for (const char* software : {"llvmpipe", "softpipe", "swrast"})
        if (name.find(software) != std::string::npos) return 0;
    return 4;
}

// A framebuffer object with its colour and depth renderbuffers; deleted under the
// renderer's context.
struct Framebuffer {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint depth = 0;
    int pixels = 0;

    void make(int side, int sampleCount, bool withDepth) {
        pixels = side;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, GL_RGBA8, side, side);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        if (withDepth) {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, sampleCount, GL_DEPTH_COMPONENT24, side, side);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
    }
    void free() {
        if (framebuffer != 0) glDeleteFramebuffers(1, &framebuffer);
        if (colour != 0) glDeleteRenderbuffers(1, &colour);
        if (depth != 0) glDeleteRenderbuffers(1, &depth);
        *this = Framebuffer();
    }
    bool complete() const {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    }
};

// Points and lines alone draw nothing in a thumbnail.
bool triangleFree(const ModelReadResult& read) {
    if (read.direct) return read.direct->vertices.empty();
    if (read.package) {
        for (const ThreeMfPiece& piece : read.package->pieces)
            if (!piece.indices.empty()) return false;
        return true;
    }
    for (const ModelReadResult::Piece& piece : read.pieces)
        for (unsigned int f = 0; f < piece.mesh->mNumFaces; ++f)
            if (piece.mesh->mFaces[f].mNumIndices >= 3) return false;
    return true;
}

// Samples averaged over a background of (0, 0, 0, 0) hold colour times coverage;
// a PNG's alpha is straight, so an edge pixel's colour is divided back out.
void unpremultiply(Image& image) {
    for (std::size_t at = 0; at + 3 < image.rgba.size(); at += 4) {
        const unsigned alpha = image.rgba[at + 3];
        if (alpha == 0 || alpha == 255) continue;
        for (std::size_t c = 0; c < 3; ++c)
            image.rgba[at + c] =
                static_cast<unsigned char>(std::min(255u, (image.rgba[at + c] * 255u + alpha / 2) / alpha));
    }
}

class OffscreenRenderer : public Renderer {
public:
    ~OffscreenRenderer() override {
        if (!context) return;
        // The names are deleted under this renderer's own context only. Where it
        // cannot be made current (gone wrong: another thread holds it, or this one
        // has another API's context current) they go with the context instead of
        // being deleted in whichever context happens to be current.
        if (context->makeCurrent()) {
            shaders.reset();
            drawn.free();
            resolved.free();
            context->release();
        } else if (shaders) {
            shaders->abandon();
        }
    }

    bool start(std::string& error) {
        context = OffscreenContext::create(error);
        if (!context) return false;
        if (glContextVersion() < requiredGLVersion) {
            error = "the offscreen OpenGL is older than 3.3";
            return false;
        }
        samples = samplesFor(reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
        return buildShader(error);
    }

    std::optional<Image> render(const std::string& modelPath, int pixels, std::string& error) override {
        if (pixels <= 0 || pixels > 4096) {
            error = "no image size " + std::to_string(pixels);
            return std::nullopt;
        }
        const std::optional<std::uint64_t> bytes = platform::fileSize(modelPath);
        if (bytes && *bytes > maxModelBytes) {
            error = "larger than " + std::to_string(maxModelBytes / (1024 * 1024)) + " MiB";
            return std::nullopt;
        }
#ifndef DRAVENMOSS_WITHOUT_THREEMF_READER  // the picture comes out of the package through the 3MF reader
        // What the package's author saw, when it brings a picture of its own.
        if (std::optional<Image> picture = packagePicture(modelPath, pixels)) return picture;
#endif
        ReadControl control([this] { return !stopRequested(); });
        ModelReadResult read = readModel(modelPath, control);
        if (read.stopped) {
            error = "stopped";
            return std::nullopt;
        }
        if (!read.failure.empty()) {
            error = read.failure;
            return std::nullopt;
        }
        if (triangleFree(read)) {
            error = "the model holds no triangles";
            return std::nullopt;
        }
        // The normals line is the pane's to print; a worker prints nothing.
        for (ModelReadResult::Piece& piece : read.pieces) piece.geometry.normalsRecalculated = false;
        if (!context->makeCurrent() || !prepareFramebuffers(pixels)) {
            error = "no offscreen framebuffer of " + std::to_string(pixels) + " pixels";
            return std::nullopt;
        }
        std::vector<GlObject> textures;  // deleted after the meshes that name them
        Model model;
        model.loadTexture = [&textures](const std::string& name, const std::string& folder) -> unsigned int {
            bool hasImage = false;
            GlObject texture(GlKind::Texture, loadTextureFile(name, folder, &hasImage, false));
            if (!hasImage) return 0;  // samples black; the mesh keeps its own colour
            textures.push_back(std::move(texture));
            return textures.back().name();
        };
        model.showRead(std::move(read));
        return draw(model, pixels);
    }

private:
    bool buildShader(std::string& error) {
        const std::string vertexPath = shaderPath("model_loading.vs");
        const std::string fragmentPath = shaderPath("model_loading.fs");
        for (const std::string& path : {vertexPath, fragmentPath}) {
            if (platform::statusOf(path).kind != platform::EntryKind::RegularFile) {
                error = "shader not found: " + path;
                return false;
            }
        }
        shaders = std::make_unique<ModelShaders>();
        shaders->build();
        if (!shaders->linked()) {
            error = "the shaders do not build";
            return false;
        }
        return true;
    }

    bool prepareFramebuffers(int pixels) {
        if (drawn.pixels == pixels) return true;
        drawn.free();
        resolved.free();
        drawn.make(pixels, samples, true);
        resolved.make(pixels, 0, false);
        return drawn.complete() && resolved.complete();
    }

    // Framed as the pane frames a new model: the default view direction, the eye
    // back until the bounding sphere fills the square, the light at the eye. Always
    // Z up, whatever a pane was set to, so the shared cache never mixes the two; on
    // a transparent background, as file managers show pictures of documents.
    std::optional<Image> draw(const Model& model, int pixels) {
        Camera view;
        view.frameSphere(model.boundingRadius, 1.0f);
        glBindFramebuffer(GL_FRAMEBUFFER, drawn.framebuffer);
        glViewport(0, 0, pixels, pixels);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        drawMeshes(*shaders, model.meshes, view, view.position, modelOrientation(UpAxis::Z, 0.0f), 1.0f);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, drawn.framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolved.framebuffer);
        glBlitFramebuffer(0, 0, pixels, pixels, 0, 0, pixels, pixels, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, resolved.framebuffer);

        Image image;
        image.width = image.height = pixels;
        const std::size_t row = static_cast<std::size_t>(pixels) * 4;
        std::vector<unsigned char> bottomUp(row * static_cast<std::size_t>(pixels));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, pixels, pixels, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        image.rgba.resize(bottomUp.size());
        for (int y = 0; y < pixels; ++y)
            std::copy_n(bottomUp.data() + static_cast<std::size_t>(pixels - 1 - y) * row, row,
                        image.rgba.data() + static_cast<std::size_t>(y) * row);
        unpremultiply(image);
        return image;
    }

    std::unique_ptr<OffscreenContext> context;
    std::unique_ptr<ModelShaders> shaders;
    int samples = 0;
    Framebuffer drawn;
    Framebuffer resolved;
};

}  // namespace

std::unique_ptr<Renderer> Renderer::create(std::string& error) {
    auto renderer = std::make_unique<OffscreenRenderer>();
    if (!renderer->start(error)) return nullptr;
    return renderer;
}

}  // namespace thumbnail
