#include "viewer/BinaryStl.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Platform.h"

namespace {

constexpr std::uint64_t headerBytes = 84;
constexpr std::uint64_t facetBytes = 50;
// Facets read per call: large enough that reading costs little, small enough that
// the buffer is no second copy of the model.
constexpr std::size_t facetsPerRead = 1 << 14;

glm::vec3 vec3At(const unsigned char* bytes) {
    float xyz[3];
    std::memcpy(xyz, bytes, sizeof xyz);
    return {xyz[0], xyz[1], xyz[2]};
}

bool readFacets(std::FILE* file, std::uint32_t count, TriangleList& list, ReadControl& control) {
    std::vector<unsigned char> buffer(facetsPerRead * facetBytes);
    list.vertices.resize(std::size_t(count) * 3);
    PackedVertex* out = list.vertices.data();
    for (std::uint32_t done = 0; done < count;) {
        if (control.stop()) return false;
        const std::size_t batch = std::min<std::size_t>(facetsPerRead, count - done);
        if (std::fread(buffer.data(), facetBytes, batch, file) != batch) return false;
        for (std::size_t f = 0; f < batch; ++f) {
            const unsigned char* facet = buffer.data() + f * facetBytes;
            const std::uint32_t normal = packNormal(vec3At(facet));
            for (int corner = 0; corner < 3; ++corner) {
                out->position = vec3At(facet + 12 + 12 * corner);
                out->normal = normal;
                list.bounds.add(out->position);
                ++out;
            }
        }
        done += static_cast<std::uint32_t>(batch);
    }
    return true;
}

}  // namespace

bool hasExtension(const std::string& path, const std::string& lowerExtension) {
    if (path.size() < lowerExtension.size()) return false;
    std::string extension = path.substr(path.size() - lowerExtension.size());
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return extension == lowerExtension;
}

bool hasStlExtension(const std::string& path) {
    return hasExtension(path, ".stl");
}

std::optional<TriangleList> readBinaryStl(const std::string& path, std::string& refusal, ReadControl& control) {
    const std::optional<std::uint64_t> size = platform::fileSize(path);
    if (!size || *size < headerBytes) return std::nullopt;
    platform::ReadableFile opened = platform::openRegularFile(path);
    if (opened.notRegular) refusal = opened.errorText;
    if (!opened.file) return std::nullopt;

    unsigned char header[headerBytes];
    if (std::fread(header, 1, headerBytes, opened.file.get()) != headerBytes) return std::nullopt;
    std::uint32_t count = 0;
    std::memcpy(&count, header + 80, sizeof count);
    if (count == 0 || *size != headerBytes + facetBytes * count) return std::nullopt;

    TriangleList list;
    if (!readFacets(opened.file.get(), count, list, control)) return std::nullopt;
    const glm::vec3 centre = list.bounds.centre();
    for (PackedVertex& vertex : list.vertices) vertex.position -= centre;
    return list;
}
