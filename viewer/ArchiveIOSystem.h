// The importer's file access for a model inside an archive: the model and the
// files it names beside it (an OBJ's material library) are members of the same
// archive, read into memory. Nothing outside the archive is opened.
#pragma once

#include <assimp/IOSystem.hpp>

#include <string>

class ArchiveIOSystem : public Assimp::IOSystem {
public:
    bool Exists(const char* path) const override;
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;
    void Close(Assimp::IOStream* stream) override;

    // Why the model's own member could not be read; empty when it was.
    const std::string& failure() const { return failure_; }

private:
    std::string failure_;
};
