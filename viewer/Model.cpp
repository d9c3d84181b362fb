/*
 * Reads a model file, on the calling thread or on a worker, and turns the result into meshes with
 * their textures. Both ways begin in startLoad and end in show; the worker only runs readModel,
 * and the GL work is left to the thread that polls finishBackgroundLoad. A path that finds no
 * context ready waits in pendingPath until loadPending tries it again.
 */
#include "viewer/Model.h"

#include <assimp/scene.h>

#include "platform/Platform.h"
#include "viewer/MeshBuilding.h"
#include "viewer/TextureLoading.h"
#include "core/Console.h"
#include "core/PathParts.h"

// Takes the path only when it returns false; otherwise the caller still has it to read. A refused
// load leaves a read that is already running alone.
bool Model::startLoad(std::string& path) {
    if (prepareContext && !prepareContext()) {
        pendingPath = std::move(path);
        return false;
    }
    pendingPath.clear();
    supersedeRunningRead();  // a later click wins
    return true;
}

void Model::supersedeRunningRead() {
    if (!reading) return;
    reading->wanted.store(false, std::memory_order_relaxed);
    // The read is kept, not destroyed, since its thread may still be running and has to be joined
    // first.
    superseded.push_back(std::move(reading));
}

void Model::loadModel(std::string path) {
    if (startLoad(path)) show(readModel(path));
}

void Model::loadModelInBackground(std::string path) {
    if (!startLoad(path)) return;
    reading = std::make_unique<BackgroundRead>();
    // The worker holds this reference for its whole run. It stays good when the read is
    // superseded, because only the owning pointer moves, not the object.
    BackgroundRead& job = *reading;
    job.thread = std::thread([&job, path] {
        ReadControl control([&job] { return job.wanted.load(std::memory_order_relaxed); });
        job.result = readModel(path, control);
        // Pairs with the acquire loads in finishBackgroundLoad: whoever sees done as true also
        // sees the whole result.
        job.done.store(true, std::memory_order_release);
    });
}

void Model::endSuperseded(BackgroundRead& job) {
    job.thread.join();
    if (job.result.stopped) ++stoppedReadCount;
}

// Never waits for a read still under way, so it can be polled. True means that show ran, which
// includes showing a failure.
bool Model::finishBackgroundLoad() {
    for (auto job = superseded.begin(); job != superseded.end();) {
        if ((*job)->done.load(std::memory_order_acquire)) {
            endSuperseded(**job);
            job = superseded.erase(job);
        } else {
            ++job;
        }
    }
    if (!reading || !reading->done.load(std::memory_order_acquire)) return false;
    reading->thread.join();
    ModelReadResult result = std::move(reading->result);
    reading.reset();
    // The context may have gone while the file was being read. The finished result is then dropped
    // and only its path is kept, so loadPending reads the file again.
    if (prepareContext && !prepareContext()) {
        pendingPath = result.path;
        return false;
    }
    show(std::move(result));
    return true;
}

// The loop also ends when the context is refused, as finishBackgroundLoad has emptied `reading` by
// then. The superseded reads that remain are joined, however long they take.
void Model::waitForBackgroundLoad() {
    while (reading && !finishBackgroundLoad()) std::this_thread::yield();
    for (auto& job : superseded) endSuperseded(*job);
    superseded.clear();
}

Model::~Model() {
    supersedeRunningRead();  // nobody waits for what it would show
    for (auto& job : superseded) job->thread.join();
}

void Model::show(ModelReadResult&& read) {
    shownPath = read.path;
    if (!read.failure.empty()) {
        fail(read.failure);
        return;
    }
    // Set before any mesh is made, because texturesOfKind joins each texture's path to it.
    directory = folderOfPath(read.path);
    sceneCentre = read.bounds.centre();
    boundingRadius = read.bounds.radius();
    extent = read.bounds.empty() ? glm::vec3(0.0f) : read.bounds.max - read.bounds.min;
    failure.clear();
    meshes.clear();  // the previous model's GL objects go before the new ones are made
    if (read.direct) {
        meshes.emplace_back(std::move(read.direct->vertices));
        meshes.back().facesFromSurface = read.direct->normalsFollowWinding;
    } else if (read.package) {
        meshes.reserve(read.package->pieces.size());
        for (ThreeMfPiece& piece : read.package->pieces) {
            if (piece.coloured.empty()) {
                meshes.emplace_back(std::move(piece.vertices), std::move(piece.indices), std::vector<Texture>());
                meshes.back().facesFromSurface = true;
                meshes.back().colour = piece.colour;
            } else {
                meshes.emplace_back(std::move(piece.coloured), std::move(piece.indices));
            }
        }
    } else {
        meshes.reserve(read.pieces.size());
        // makeMesh looks up materials in the scene, so `read` may be emptied only after this loop.
        for (ModelReadResult::Piece& piece : read.pieces) meshes.push_back(makeMesh(piece, *read.scene));
    }
    // The importer's scene and the lists are gone now; so is the heap they grew.
    read = ModelReadResult();
    platform::releaseFreedMemory();
    if (loaded) loaded(*this);
}

// The pane shows no stale model beside a list that names another file.
void Model::fail(const std::string& line) {
    // Only the meshes go; the centre, radius and extent keep the previous model's values, and the
    // `loaded` hook is not called.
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
    // The cache goes along with the objects, or a later model would be given ids of deleted
    // textures.
    loadedTextures.clear();
}

// The names are forgotten first, so that the clearing in releaseGL finds nothing to delete.
void Model::abandonGL() {
    for (Mesh& mesh : meshes) mesh.abandon();
    for (GlObject& texture : textureObjects) texture.release();
    releaseGL();
}

Mesh Model::makeMesh(ModelReadResult::Piece& piece, const aiScene& scene) {
    // The lines of one mesh keep their order: its normals, then its textures.
    if (piece.geometry.normalsRecalculated) announceRecalculatedNormals();
    const aiMesh* mesh = piece.mesh;
    MeshGeometry& geometry = piece.geometry;

    std::vector<Texture> textures;
    if (mesh->mMaterialIndex < scene.mNumMaterials) {
        aiMaterial* material = scene.mMaterials[mesh->mMaterialIndex];
        // The order here decides the texture units. The names differ from Assimp's types: HEIGHT
        // fills texture_normal and AMBIENT fills texture_height.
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
    // A mesh left without triangles has both lists empty and takes the first branch.
    Mesh made = geometry.packed.empty()
                    ? Mesh(std::move(geometry.vertices), std::move(geometry.indices), std::move(textures))
                    : Mesh(std::move(geometry.packed), std::move(geometry.indices), std::move(textures));
    made.facesFromSurface = geometry.facesFromSurface;
    return made;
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
        // An id from the hook is not added to textureObjects, so it is not deleted here, and 0
        // means no image. An id from loadTextureFile is owned here.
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
        // A file that could not be read is cached too, so it is not tried again until releaseGL.
        loadedTextures.push_back(texture);
    }
    return result;
}
