// The model shown in the render pane: the meshes of one model file and the cache of
// every texture loaded during the run.
#pragma once

#include <assimp/material.h>

#include <functional>
#include <string>
#include <vector>

#include "viewer/Mesh.h"

struct aiMesh;
struct aiNode;
struct aiScene;

// Folder of a model file: the path up to its last separator of the platform ("" when
// it has none).
std::string modelFolder(const std::string& path);

class Model {
public:
    virtual ~Model() = default;

    // Reads the file and replaces the meshes with its own; a file that cannot be read
    // prints "ERROR::ASSIMP::<reason>", keeps that line in `failure` and leaves no mesh
    // shown. When prepareContext says there is no GL context yet, the path is kept and
    // loaded by loadPending.
    void loadModel(std::string path);
    // Loads the path kept by a load that came before the GL context existed.
    void loadPending();
    bool hasPending() const { return !pendingPath.empty(); }
    // Deletes the meshes' and the cached textures' GL objects; the pane's context is current.
    void releaseGL();
    // Forgets them without a GL call, after their context went with them.
    void abandonGL();

    // Textures of one kind of a material, each loaded once per run and cached by name.
    std::vector<Texture> texturesOfKind(aiMaterial* material, aiTextureType type, const std::string& kind);

    std::vector<Texture> loadedTextures;
    // The textures this model read itself; the meshes and the cache name them.
    std::vector<GlObject> textureObjects;
    std::vector<Mesh> meshes;
    std::string directory;
    // Radius of the sphere about the origin that holds the meshes of the last load.
    float boundingRadius = 0.0f;
    // The console line of the last load when it failed; empty after a successful one.
    std::string failure;
    // The file of the last load, successful or not.
    std::string shownPath;

    // Set by the render pane: makes its GL context current and ready; false when it has
    // none yet. Unset, the caller is trusted to have made a context current.
    std::function<bool()> prepareContext;
    // Set by the render pane: told of every successful load.
    std::function<void(const Model&)> loaded;
    // Loads one texture file (name as the material gives it, folder) into a GL texture.
    std::function<unsigned int(const std::string&, const std::string&)> loadTexture;

private:
    bool loadDirectStl(const std::string& path);
    void loadThroughImporter(const std::string& path);
    void fail(const std::string& line);
    void walkNode(aiNode* node, const aiScene* scene);
    Mesh makeMesh(aiMesh* mesh, const aiScene* scene);

    glm::vec3 sceneCentre{0.0f};
    std::string pendingPath;
};
