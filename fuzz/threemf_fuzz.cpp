// The 3MF reader on arbitrary bytes: as the model part of a package (and as a second
// part its p:path may name), and, for bytes that start as a zip does, as the package
// itself. Nothing may crash, a read either fails with a line or gives a model whose
// every index names one of its piece's vertices, and the package's picture is looked
// for without harm.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/ModelFixtures.h"
#include "viewer/ThreeMfPackage.h"

namespace {

std::string scratchFile() {
    char name[] = "/tmp/threemf-fuzz-XXXXXX";
    const int fd = mkstemp(name);
    close(fd);
    std::remove(name);
    return std::string(name) + ".3mf";
}

void readAndCheck(const std::string& path, const std::string& bytes) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string failure;
    ReadControl always;
    const std::optional<ThreeMfModel> model = readThreeMf(path, failure, always);
    if (model.has_value() == !failure.empty()) std::abort();
    if (model) {
        for (const ThreeMfPiece& piece : model->pieces) {
            const std::size_t vertices = piece.vertices.size() + piece.coloured.size();
            if (!piece.vertices.empty() && !piece.coloured.empty()) std::abort();
            for (unsigned int index : piece.indices)
                if (index >= vertices) std::abort();
        }
    }
    threeMfThumbnailPng(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = scratchFile();
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    readAndCheck(path, fixtures::threeMfPackage({{"3D/3dmodel.model", bytes}, {"3D/Objects/o.model", bytes}}));
    if (bytes.rfind("PK", 0) == 0) readAndCheck(path, bytes);
    return 0;
}
