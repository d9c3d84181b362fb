#include "viewer/ModelReading.h"

#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "platform/Platform.h"
#include "viewer/ArchiveIOSystem.h"
#include "viewer/ArchiveMember.h"
#include "viewer/RegularFileIOSystem.h"
#include "viewer/ZipGuard.h"

namespace {

void collectPieces(const aiNode& node, const aiScene& scene, ModelReadResult& read, ReadControl& control) {
    for (unsigned int i = 0; i < node.mNumMeshes; ++i) {
        if (control.stop()) return;
        const aiMesh* mesh = scene.mMeshes[node.mMeshes[i]];
        read.pieces.push_back({mesh, buildMeshGeometry(*mesh, read.bounds.centre(), false, true)});
        packForUpload(read.pieces.back().geometry);
    }
    for (unsigned int c = 0; c < node.mNumChildren; ++c) collectPieces(*node.mChildren[c], scene, read, control);
}

// The importer ignores what its progress handler returns, but its readers and its
// ReadFile catch exceptions and give no scene: so a read no longer wanted throws.
class StopOnRequest : public Assimp::ProgressHandler {
public:
    explicit StopOnRequest(ReadControl& control) : control(control) {}
    bool Update(float) override {
        if (control.stop()) throw std::runtime_error("read no longer wanted");
        return true;
    }

private:
    ReadControl& control;
};

// The importer reads an ASCII PLY whose header counts more (or fewer) lines
// than the file holds as far as it gets; such a file is refused instead.
// Every element of an ASCII PLY is one line. Empty when the file is fine or
// not an ASCII PLY.
std::string asciiPlyCountProblem(const std::string& path) {
    if (!hasExtension(path, ".ply")) return "";
    platform::ReadableFile opened = platform::openRegularFile(path);
    if (!opened.file) return "";
    std::FILE* file = opened.file.get();
    std::string line;
    bool ascii = false;
    std::uint64_t declared = 0;
    for (;;) {
        line.clear();
        int c = 0;
        while ((c = std::fgetc(file)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "format") {
            words >> word;
            ascii = word == "ascii";
        } else if (word == "element") {
            std::uint64_t count = 0;
            words >> word >> count;
            declared += count;
        } else if (word == "end_header") {
            break;
        }
        if (c == EOF) return "";  // no header end: the importer says what is wrong
    }
    if (!ascii) return "";
    std::uint64_t lines = 0;
    bool blank = true;
    for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
        if (c == '\n') {
            if (!blank) ++lines;
            blank = true;
        } else if (!std::isspace(c)) {
            blank = false;
        }
    }
    if (!blank) ++lines;
    if (lines == declared) return "";
    return "PLY header counts " + std::to_string(declared) + " element lines, the file holds " + std::to_string(lines);
}

// member: the model lies inside an archive, and so do the files it names.
void readThroughImporter(ModelReadResult& read, ReadControl& control, bool member) {
#ifdef DRAVENMOSS_WITHOUT_THREEMF_READER
    // A 3MF is a zip the importer would unpack whole, however big its entries say
    // they are; refused as the direct reader refuses it.
    if (hasExtension(read.path, ".3mf")) {
        if (std::string zip = zipArchiveProblem(read.path); !zip.empty()) {
            // Its texts say "3MF archive ...", for a line that already says 3MF.
            if (zip.rfind("3MF ", 0) == 0) zip.erase(0, 4);
            read.failure = "ERROR::3MF::" + zip;
            return;
        }
    }
#endif
    const std::string problem = asciiPlyCountProblem(read.path);
    if (!problem.empty()) {
        read.failure = "ERROR::ASSIMP::" + problem;
        return;
    }
    read.importer = std::make_unique<Assimp::Importer>();
    RegularFileIOSystem* files = member ? nullptr : new RegularFileIOSystem;
    ArchiveIOSystem* members = member ? new ArchiveIOSystem : nullptr;
    // The importer owns them from here.
    read.importer->SetIOHandler(member ? static_cast<Assimp::IOSystem*>(members) : files);
    read.importer->SetProgressHandler(new StopOnRequest(control));
    const aiScene* scene = read.importer->ReadFile(read.path, aiProcess_Triangulate | aiProcess_FlipUVs);
    // A stop in a post-processing step leaves a scene half processed: it is not used.
    if (control.stopped()) return;
    const bool failed = !scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode;
    // A refused file fails the load even where Assimp would go on without it.
    if (files != nullptr && !files->refusal().empty()) {
        read.failure = "ERROR::ASSIMP::" + files->refusal();
    } else if (failed && members != nullptr && !members->failure().empty()) {
        read.failure = "ERROR::ARCHIVE::" + members->failure();
    } else if (failed) {
        read.failure = std::string("ERROR::ASSIMP::") + read.importer->GetErrorString();
    } else {
        read.scene = scene;
        read.bounds = sceneBounds(*scene);
        collectPieces(*scene->mRootNode, *scene, read, control);
    }
}

std::atomic<std::uint64_t>& largestModel() {
    static std::atomic<std::uint64_t> bytes{kDefaultLargestModelMegabytes << 20};
    return bytes;
}

// Why the file is too large to be read, or "".
std::string sizeProblem(const std::string& path) {
    const std::optional<std::uint64_t> size = platform::fileSize(path);
    const std::uint64_t limit = largestModelBytes();
    if (!size || *size <= limit) return "";
    // Whole megabytes, the size rounded up and the limit down, so the one always
    // reads larger; bytes below one.
    const auto inWords = [](std::uint64_t bytes, std::uint64_t roundUp) {
        if (bytes < (1 << 20)) return std::to_string(bytes) + " bytes";
        return std::to_string((bytes + roundUp) >> 20) + " MB";
    };
    return "The file is " + inWords(*size, (1 << 20) - 1) + ", more than the " + inWords(limit, 0) +
           " one model may take (largest_model_mb in config.ini's [View] section); it was not read";
}

// True when what was read holds a triangle to draw (points and lines are not drawn).
bool holdsTriangles(const ModelReadResult& read) {
    if (read.direct) return !read.direct->vertices.empty();
    if (read.package) {
        for (const ThreeMfPiece& piece : read.package->pieces)
            if (!piece.indices.empty()) return true;
        return false;
    }
    for (const ModelReadResult::Piece& piece : read.pieces)
        for (unsigned int f = 0; f < piece.mesh->mNumFaces; ++f)
            if (piece.mesh->mFaces[f].mNumIndices >= 3) return true;
    return false;
}

// A binary STL member is read by the direct reader from memory; the rest, as from
// a file, through the importer reading the archive.
void readMember(ModelReadResult& read, const ArchiveMemberPath& where, ReadControl& control) {
    if (hasExtension(read.path, ".3mf")) {
        read.failure = "ERROR::ARCHIVE::a 3MF inside an archive is not shown: unpack it with Open File";
        return;
    }
    if (hasStlExtension(read.path)) {
        std::string error;
        const std::optional<std::string> bytes = readArchiveMember(where, error);
        if (!bytes) {
            read.failure = "ERROR::ARCHIVE::" + error;
            return;
        }
        const platform::OpenFile file = platform::openBytes(*bytes);
        if (file) read.direct = readBinaryStl(file.get(), bytes->size(), control);
        if (control.stopped()) return;
        if (read.direct) {
            read.bounds = read.direct->bounds;
            return;
        }
    }
    readThroughImporter(read, control, true);
}

void readFile(ModelReadResult& read, ReadControl& control) {
    const std::string& path = read.path;
    if (hasStlExtension(path)) {
        std::string refusal;
        read.direct = readBinaryStl(path, refusal, control);
        if (control.stopped()) return;
        if (!refusal.empty()) {
            read.failure = "ERROR::ASSIMP::" + refusal;
            return;
        }
        if (read.direct) {
            read.bounds = read.direct->bounds;
            return;
        }
    }
#ifndef DRAVENMOSS_WITHOUT_THREEMF_READER  // without it (Windows) a 3MF goes to the importer
    if (hasExtension(path, ".3mf")) {
        std::string failure;
        read.package = readThreeMf(path, failure, control);
        if (!failure.empty()) read.failure = "ERROR::3MF::" + failure;
        if (read.package) read.bounds = read.package->bounds;
        return;
    }
#endif
    readThroughImporter(read, control, false);
}

ModelReadResult readWanted(const std::string& path, ReadControl& control) {
    ModelReadResult read;
    read.path = path;
    if (const std::optional<ArchiveMemberPath> where = archiveMemberOf(path)) {
        readMember(read, *where, control);
    } else if (const std::string problem = sizeProblem(path); !problem.empty()) {
        read.failure = "ERROR::ASSIMP::" + problem;
        return read;
    } else {
        readFile(read, control);
    }
    // A pane left empty without a word looks like a fault of the program.
    if (!control.stopped() && read.failure.empty() && !holdsTriangles(read)) {
        read = ModelReadResult();
        read.path = path;
        read.failure = "ERROR::ASSIMP::The file holds no triangles, so there is nothing to show";
    }
    return read;
}

}  // namespace

std::uint64_t largestModelBytes() {
    return largestModel().load(std::memory_order_relaxed);
}

void setLargestModelBytes(std::uint64_t bytes) {
    largestModel().store(bytes, std::memory_order_relaxed);
}

ModelReadResult::ModelReadResult() = default;
ModelReadResult::~ModelReadResult() = default;
ModelReadResult::ModelReadResult(ModelReadResult&&) noexcept = default;
ModelReadResult& ModelReadResult::operator=(ModelReadResult&&) noexcept = default;

ModelReadResult readModel(const std::string& path) {
    ReadControl always;
    return readModel(path, always);
}

ModelReadResult readModel(const std::string& path, ReadControl& control) {
    ModelReadResult read = readWanted(path, control);
    if (control.stopped()) {
        // What was read goes; only the path stays, to say which read this was.
        read = ModelReadResult();
        read.path = path;
        read.stopped = true;
    }
    return read;
}
