// Assimp's file access for a model load: every file Assimp reads (the model, an
// OBJ's material library, ...) is opened only when it is a regular file, so a
// FIFO or a device in its place is refused instead of blocking the window or
// being read for ever.
#pragma once

#include <assimp/DefaultIOSystem.h>

#include <string>

class RegularFileIOSystem : public Assimp::DefaultIOSystem {
public:
    bool Exists(const char* path) const override;
    // Reading modes go through the regular-file check; a file refused as no
    // regular file gives null and is remembered.
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;

    // "not a regular file: <path>" of the first such refusal; empty when none.
    const std::string& refusal() const { return refusal_; }

private:
    std::string refusal_;
};
