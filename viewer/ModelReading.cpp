#include "viewer/ModelReading.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "viewer/RegularFileIOSystem.h"

namespace {

void collectPieces(const aiNode& node, const aiScene& scene, ReadModel& read) {
    for (unsigned int i = 0; i < node.mNumMeshes; ++i) {
        const aiMesh* mesh = scene.mMeshes[node.mMeshes[i]];
        read.pieces.push_back({mesh, buildMeshGeometry(*mesh, read.bounds.centre(), false)});
    }
    for (unsigned int c = 0; c < node.mNumChildren; ++c) collectPieces(*node.mChildren[c], scene, read);
}

void readThroughImporter(ReadModel& read) {
    read.importer = std::make_unique<Assimp::Importer>();
    auto* files = new RegularFileIOSystem;
    read.importer->SetIOHandler(files);  // the importer owns it from here
    const aiScene* scene = read.importer->ReadFile(read.path, aiProcess_Triangulate | aiProcess_FlipUVs);
    // A refused file fails the load even where Assimp would go on without it.
    if (!files->refusal().empty()) {
        read.failure = "ERROR::ASSIMP::" + files->refusal();
    } else if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
        read.failure = std::string("ERROR::ASSIMP::") + read.importer->GetErrorString();
    } else {
        read.scene = scene;
        read.bounds = sceneBounds(*scene);
        collectPieces(*scene->mRootNode, *scene, read);
    }
}

}  // namespace

ReadModel::ReadModel() = default;
ReadModel::~ReadModel() = default;
ReadModel::ReadModel(ReadModel&&) noexcept = default;
ReadModel& ReadModel::operator=(ReadModel&&) noexcept = default;

ReadModel readModel(const std::string& path) {
    ReadModel read;
    read.path = path;
    if (hasStlExtension(path)) {
        std::string refusal;
        read.direct = readBinaryStl(path, refusal);
        if (!refusal.empty()) {
            read.failure = "ERROR::ASSIMP::" + refusal;
            return read;
        }
        if (read.direct) {
            read.bounds = read.direct->bounds;
            return read;
        }
    }
    readThroughImporter(read);
    return read;
}
