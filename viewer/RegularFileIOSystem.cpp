#include "viewer/RegularFileIOSystem.h"

#include <assimp/DefaultIOStream.h>

#include <cstring>

#include "platform/Platform.h"

namespace {

// Assimp's own stream over a file opened here; it closes the file when deleted.
class OpenedStream : public Assimp::DefaultIOStream {
public:
    OpenedStream(std::FILE* file, const std::string& path) : DefaultIOStream(file, path) {}
};

}  // namespace

// Asked before the model is opened. What is there but cannot be looked at
// reads as missing, as before; what is there but is no regular file must reach
// Open, which says why it is refused.
bool RegularFileIOSystem::Exists(const char* path) const {
    const platform::EntryKind kind = platform::statusOf(path).kind;
    return kind != platform::EntryKind::NotFound && kind != platform::EntryKind::Error;
}

Assimp::IOStream* RegularFileIOSystem::Open(const char* path, const char* mode) {
    if (std::strchr(mode, 'r') == nullptr || std::strchr(mode, '+') != nullptr)
        return DefaultIOSystem::Open(path, mode);
    platform::ReadableFile opened = platform::openRegularFile(path);
    // A file that is merely missing (a material library, say) stays Assimp's
    // business, as with its own file access.
    if (opened.notRegular && refusal_.empty()) refusal_ = opened.errorText;
    if (!opened.file) return nullptr;
    return new OpenedStream(opened.file.release(), path);
}
