#include "viewer/Model.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "platform/Platform.h"
#include "viewer/BinaryStl.h"
#include "viewer/MeshBuilding.h"
#include "viewer/RegularFileIOSystem.h"
#include "viewer/TextureLoading.h"
#include "core/Console.h"

namespace {

// How many meshes the node tree references, so `meshes` is sized once.
std::size_t meshReferences(const aiNode& node) {
    std::size_t count = node.mNumMeshes;
    for (unsigned int c = 0; c < node.mNumChildren; ++c) count += meshReferences(*node.mChildren[c]);
    return count;
}

}  // namespace

std::string modelFolder(const std::string& path) {
    const std::size_t separator = platform::lastPathSeparator(path);
    return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

void Model::loadModel(std::string path) {
    if (prepareContext && !prepareContext()) {
        pendingPath = std::move(path);
        return;
    }
    pendingPath.clear();
    shownPath = path;
    if (!loadDirectStl(path)) loadThroughImporter(path);
}

bool Model::loadDirectStl(const std::string& path) {
    if (!hasStlExtension(path)) return false;
    std::string refusal;
    std::optional<TriangleList> list = readBinaryStl(path, refusal);
    if (!refusal.empty()) {
        fail("ERROR::ASSIMP::" + refusal);
        return true;
    }
    if (!list) return false;
    directory = modelFolder(path);
    sceneCentre = list->bounds.centre();
    boundingRadius = list->bounds.radius();
    failure.clear();
    meshes.clear();  // the previous model's GL objects go before the new ones are made
    meshes.emplace_back(std::move(list->vertices));
    if (loaded) loaded(*this);
    return true;
}

void Model::loadThroughImporter(const std::string& path) {
    Assimp::Importer importer;
    auto* files = new RegularFileIOSystem;
    importer.SetIOHandler(files);  // the importer owns it from here
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_FlipUVs);
    // A refused file fails the load even where Assimp would go on without it.
    if (!files->refusal().empty()) {
        fail("ERROR::ASSIMP::" + files->refusal());
        return;
    }
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
        fail(std::string("ERROR::ASSIMP::") + importer.GetErrorString());
        return;
    }
    directory = modelFolder(path);

    const Bounds bounds = sceneBounds(*scene);
    sceneCentre = bounds.centre();
    boundingRadius = bounds.radius();
    failure.clear();

    meshes.clear();  // the previous model's GL objects go before the new ones are made
    meshes.reserve(meshReferences(*scene->mRootNode));
    walkNode(scene->mRootNode, scene);
    if (loaded) loaded(*this);
}

// The pane shows no stale model beside a list that names another file.
void Model::fail(const std::string& line) {
    console::out(line);
    failure = line;
    meshes.clear();
}

void Model::loadPending() {
    if (!pendingPath.empty()) loadModel(pendingPath);
}

void Model::releaseGL() {
    meshes.clear();
    textureObjects.clear();
    loadedTextures.clear();
}

void Model::abandonGL() {
    for (Mesh& mesh : meshes) mesh.abandon();
    for (GlObject& texture : textureObjects) texture.release();
    releaseGL();
}

void Model::walkNode(aiNode* node, const aiScene* scene) {
    for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
        meshes.push_back(makeMesh(scene->mMeshes[node->mMeshes[i]], scene));
    }
    for (unsigned int c = 0; c < node->mNumChildren; ++c) walkNode(node->mChildren[c], scene);
}

Mesh Model::makeMesh(aiMesh* mesh, const aiScene* scene) {
    MeshGeometry geometry = buildMeshGeometry(*mesh, sceneCentre);

    std::vector<Texture> textures;
    if (mesh->mMaterialIndex < scene->mNumMaterials) {
        aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
        static const std::pair<aiTextureType, const char*> kinds[] = {
            {aiTextureType_DIFFUSE, "texture_diffuse"},
            {aiTextureType_SPECULAR, "texture_specular"},
            {aiTextureType_HEIGHT, "texture_normal"},
            {aiTextureType_AMBIENT, "texture_height"},
        };
        for (const auto& [type, kind] : kinds) {
            std::vector<Texture> found = texturesOfKind(material, type, kind);
            textures.insert(textures.end(), found.begin(), found.end());
        }
    }
    return Mesh(std::move(geometry.vertices), std::move(geometry.indices), std::move(textures));
}

std::vector<Texture> Model::texturesOfKind(aiMaterial* material, aiTextureType type, const std::string& kind) {
    std::vector<Texture> result;
    for (unsigned int i = 0; i < aiGetMaterialTextureCount(material, type); ++i) {
        aiString name;
        aiGetMaterialTexture(material, type, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        const std::string path(name.C_Str(), name.length);
        const std::string file = joinTexturePath(directory, path);
        bool cached = false;
        for (const Texture& texture : loadedTextures) {
            if (texture.file == file) {
                result.push_back(texture);
                cached = true;
                break;
            }
        }
        if (cached) continue;
        Texture texture;
        if (loadTexture) {
            texture.id = loadTexture(path, directory);
            texture.hasImage = texture.id != 0;
        } else {
            texture.id = loadTextureFile(path, directory, &texture.hasImage);
            textureObjects.emplace_back(GlKind::Texture, texture.id);
        }
        texture.type = kind;
        texture.path = path;
        texture.file = file;
        result.push_back(texture);
        loadedTextures.push_back(texture);
    }
    return result;
}
