// The model shown in the render pane: the meshes of one model file and the cache of
// every texture loaded during the run.
#pragma once

#include <assimp/material.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "viewer/Mesh.h"
#include "viewer/ModelReading.h"

class Model {
public:
    Model() = default;
    // Waits for reads still running on their threads.
    virtual ~Model();

    // Reads the file and replaces the meshes with its own; a file that cannot be read
    // prints "ERROR::ASSIMP::<reason>", keeps that line in `failure` and leaves no mesh
    // shown. When prepareContext says there is no GL context yet, the path is kept and
    // loaded by loadPending.
    void loadModel(std::string path);
    // The same, with the file read on a worker thread while the window goes on; the
    // meshes shown stay until finishBackgroundLoad shows the new ones. A later load
    // supersedes one still reading.
    void loadModelInBackground(std::string path);
    // On the window's thread, with its context: shows a finished background read;
    // true when it did (or showed its failure).
    bool finishBackgroundLoad();
    bool isReading() const { return reading != nullptr; }
    // Waits for the background read and shows it, and for superseded reads to end
    // (tests and benchmarks).
    void waitForBackgroundLoad();
    // Shows a read the caller made itself (the offscreen renderer, which reads on its own
    // thread); a GL context is current.
    void showRead(ModelReadResult&& read) { show(std::move(read)); }
    // Superseded reads that ended before the file's end, counted as their threads are joined.
    unsigned int stoppedReads() const { return stoppedReadCount; }
    // Loads the path kept by a load that came before the GL context existed.
    void loadPending();
    bool hasPending() const { return !pendingPath.empty(); }
    const std::string& pendingLoad() const { return pendingPath; }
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
    // Size of the box about the origin that holds them, along X, Y and Z (0 when empty).
    glm::vec3 extent{0.0f};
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
    struct BackgroundRead {
        std::thread thread;
        std::atomic<bool> wanted{true};  // cleared by a later load: the read stops at its next step
        std::atomic<bool> done{false};
        ModelReadResult result;
    };

    // Keeps the path for later when there is no context yet (false); otherwise stops
    // any read still running and drops it from being shown.
    bool startLoad(std::string& path);
    void show(ModelReadResult&& read);
    void fail(const std::string& line);
    Mesh makeMesh(ModelReadResult::Piece& piece, const aiScene& scene);

    glm::vec3 sceneCentre{0.0f};
    std::string pendingPath;
    std::unique_ptr<BackgroundRead> reading;
    // Reads a later load superseded: their results are dropped once their threads end.
    std::vector<std::unique_ptr<BackgroundRead>> superseded;
    unsigned int stoppedReadCount = 0;

    void supersedeRunningRead();
    void endSuperseded(BackgroundRead& job);
};
