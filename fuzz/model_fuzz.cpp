// The CPU side of a model load on arbitrary bytes, read as .stl and as .obj:
// the import, the model's box, every mesh's vertex and index lists and its
// material textures. Nothing may crash, and every index must name a vertex.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "viewer/MeshBuilding.h"
#include "viewer/Model.h"

namespace {

std::string scratchFile(const char* extension) {
    char name[] = "/tmp/model-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    std::remove(name);
    return std::string(name) + extension;
}

void walk(const aiNode& node, const aiScene& scene, const glm::vec3& centre, Model& model) {
    for (unsigned int i = 0; i < node.mNumMeshes; ++i) {
        if (node.mMeshes[i] >= scene.mNumMeshes) std::abort();
        const aiMesh& mesh = *scene.mMeshes[node.mMeshes[i]];
        const MeshGeometry geometry = buildMeshGeometry(mesh, centre);
        for (unsigned int index : geometry.indices) {
            if (index >= geometry.vertices.size()) std::abort();
        }
        if (mesh.mMaterialIndex < scene.mNumMaterials) {
            aiMaterial* material = scene.mMaterials[mesh.mMaterialIndex];
            model.texturesOfKind(material, aiTextureType_DIFFUSE, "texture_diffuse");
            model.texturesOfKind(material, aiTextureType_SPECULAR, "texture_specular");
        }
    }
    for (unsigned int c = 0; c < node.mNumChildren; ++c) walk(*node.mChildren[c], scene, centre, model);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::cout.setstate(std::ios::failbit);  // the "no normals" notes would flood the run
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string paths[] = {scratchFile(".stl"), scratchFile(".obj")};
    for (const std::string& path : paths) {
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, file);
            std::fclose(file);
        }
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_FlipUVs);
        if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) continue;
        Model model;
        model.loadTexture = [](const std::string&, const std::string&) { return 0u; };  // no GL here
        const Bounds bounds = sceneBounds(*scene);
        walk(*scene->mRootNode, *scene, bounds.centre(), model);
    }
    return 0;
}
