#include "viewer/TextureLoading.h"

#include "viewer/GlCalls.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb_image.h>

#include <climits>
#include <optional>
#include <vector>

#include "platform/Platform.h"
#include "core/Console.h"
#include "viewer/ArchiveMember.h"

std::string joinTexturePath(const std::string& folder, const std::string& name) {
    const char separator = static_cast<char>(platform::nativePathForm().separator);
    if (platform::isAbsolutePath(name)) return name;
    // Materials written on Windows name their folders with '\\', on any system.
    std::string converted;
    converted.reserve(name.size());
    for (char c : name) converted += (c == '/' || c == '\\') ? separator : c;
    if (folder.empty()) return converted;
    // A root folder ("/", "C:\") ends with its separator already.
    if (platform::isPathSeparator(folder.back())) return folder + converted;
    return folder + separator + converted;
}

unsigned int textureFormatFor(int channels) {
    switch (channels) {
        case 1:
            return GL_RED;
        case 2:
            return GL_RGBA;  // grey with alpha, widened to RGBA before the upload
        case 3:
            return GL_RGB;
        case 4:
            return GL_RGBA;
        default:
            return 0;
    }
}

unsigned int loadTextureFile(const std::string& name, const std::string& folder, bool* hasImage, bool report) {
    GLuint id = 0;
    glGenTextures(1, &id);
    int width = 0;
    int height = 0;
    int channels = 0;
    // Only a regular file is read: a FIFO or a device named as a texture would
    // block the window or never end.
    unsigned char* pixels = nullptr;
    const std::string path = joinTexturePath(folder, name);
    const platform::ReadableFile file = platform::openRegularFile(path);
    if (file.file) {
        pixels = stbi_load_from_file(file.file.get(), &width, &height, &channels, 0);
    } else {
        // The model's own archive holds its textures beside it.
        std::string error;
        const std::optional<std::string> bytes = readArchiveMemberAt(path, error);
        if (bytes && bytes->size() <= static_cast<std::size_t>(INT_MAX))
            pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes->data()),
                                           static_cast<int>(bytes->size()), &width, &height, &channels, 0);
    }
    const GLenum format = textureFormatFor(channels);
    if (hasImage) *hasImage = pixels && format != 0;
    if (pixels && format != 0) {
        // Grey with alpha would show as red and green in a two-channel texture.
        std::vector<unsigned char> widened;
        if (channels == 2) {
            const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            widened.resize(count * 4);
            for (std::size_t i = 0; i < count; ++i) {
                widened[i * 4] = widened[i * 4 + 1] = widened[i * 4 + 2] = pixels[i * 2];
                widened[i * 4 + 3] = pixels[i * 2 + 1];
            }
        }
        glBindTexture(GL_TEXTURE_2D, id);
        // stb_image packs rows without gaps; the default 4-byte alignment would skew
        // rows whose byte length is not a multiple of four.
        GLint previousAlignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, GL_UNSIGNED_BYTE,
                     widened.empty() ? pixels : widened.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
        glGenerateMipmap(GL_TEXTURE_2D);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    } else if (report) {
        console::out("Texture failed to load at path: " + name);
    }
    stbi_image_free(pixels);
    return id;
}
