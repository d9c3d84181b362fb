/*
 * Lets Assimp read a model and its companion files out of an archive by handing it each member as
 * a stream over memory.
 */
#include "viewer/ArchiveIOSystem.h"

#include <assimp/MemoryIOWrapper.h>

#include <cstdint>
#include <cstring>

#include "viewer/ArchiveMember.h"

bool ArchiveIOSystem::Exists(const char* path) const {
    return archiveMemberOf(path).has_value();
}

Assimp::IOStream* ArchiveIOSystem::Open(const char* path, const char* mode) {
    // Members can only be read, so any mode not starting with 'r' is refused.
    if (mode == nullptr || mode[0] != 'r') return nullptr;
    std::string error;
    const std::optional<std::string> bytes = readArchiveMemberAt(path, error);
    if (!bytes) {
        // The first failure is the model's own; a missing companion the importer names itself.
        if (failure_.empty() && !error.empty()) failure_ = error;
        return nullptr;
    }
    // The stream outlives bytes, so it gets its own copy; true makes it free that copy with
    // delete[], which is why this is new[].
    auto* owned = new std::uint8_t[bytes->size()];
    std::memcpy(owned, bytes->data(), bytes->size());
    return new Assimp::MemoryIOStream(owned, bytes->size(), true);
}

void ArchiveIOSystem::Close(Assimp::IOStream* stream) {
    delete stream;
}
