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

// Whether the facet's normal points the way its corners wind, to within half a
// degree; a facet without area (nothing of it is drawn) agrees with any. Squares
// instead of roots: this runs for every facet of the file.
bool followsWinding(const glm::vec3& normal, const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2) {
    const glm::vec3 edge1 = p1 - p0, edge2 = p2 - p0;
    const glm::vec3 wound = glm::cross(edge1, edge2);
    const float woundSquared = glm::dot(wound, wound);
    if (!(woundSquared > 1e-12f * glm::dot(edge1, edge1) * glm::dot(edge2, edge2))) return true;
    const float along = glm::dot(wound, normal);
    constexpr float cosSquared = 0.99996192f * 0.99996192f;  // cos(0.5 degrees)
    return along > 0.0f && along * along >= cosSquared * woundSquared * glm::dot(normal, normal);
}

// Gives the first `facets` triangles of the list their normals from the file (read
// again from its first facet), packed; the file is left where it was.
bool packEarlierNormals(std::FILE* file, std::size_t facets, TriangleList& list) {
    const long resume = std::ftell(file);
    if (resume < 0 || std::fseek(file, long(headerBytes), SEEK_SET) != 0) return false;
    std::vector<unsigned char> buffer(facetsPerRead * facetBytes);
    PackedVertex* out = list.vertices.data();
    for (std::size_t done = 0; done < facets;) {
        const std::size_t batch = std::min(facetsPerRead, facets - done);
        if (std::fread(buffer.data(), facetBytes, batch, file) != batch) return false;
        for (std::size_t f = 0; f < batch; ++f, out += 3)
            out[0].normal = out[1].normal = out[2].normal = packNormal(vec3At(buffer.data() + f * facetBytes));
        done += batch;
    }
    return std::fseek(file, resume, SEEK_SET) == 0;
}

// While every facet so far follows its winding, no normal is packed: such a mesh is
// lit from its surface. At the first facet that does not, the facets before it get
// theirs from the file, and every facet from it on is packed as it is read.
bool readFacets(std::FILE* file, std::uint32_t count, TriangleList& list, ReadControl& control) {
    std::vector<unsigned char> buffer(facetsPerRead * facetBytes);
    list.vertices.resize(std::size_t(count) * 3);
    PackedVertex* out = list.vertices.data();
    for (std::uint32_t done = 0; done < count;) {
        if (control.stop()) return false;
        const std::size_t batch = std::min<std::size_t>(facetsPerRead, count - done);
        if (std::fread(buffer.data(), facetBytes, batch, file) != batch) return false;
        for (std::size_t f = 0; f < batch; ++f, out += 3) {
            const unsigned char* facet = buffer.data() + f * facetBytes;
            for (int corner = 0; corner < 3; ++corner) {
                out[corner].position = vec3At(facet + 12 + 12 * corner);
                list.bounds.add(out[corner].position);
            }
            const glm::vec3 normal = vec3At(facet);
            if (list.normalsFollowWinding) {
                if (followsWinding(normal, out[0].position, out[1].position, out[2].position)) continue;
                list.normalsFollowWinding = false;
                if (!packEarlierNormals(file, std::size_t(out - list.vertices.data()) / 3, list)) return false;
            }
            out[0].normal = out[1].normal = out[2].normal = packNormal(normal);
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
    return readBinaryStl(opened.file.get(), *size, control);
}

std::optional<TriangleList> readBinaryStl(std::FILE* file, std::uint64_t size, ReadControl& control) {
    if (size < headerBytes) return std::nullopt;
    unsigned char header[headerBytes];
    if (std::fread(header, 1, headerBytes, file) != headerBytes) return std::nullopt;
    std::uint32_t count = 0;
    std::memcpy(&count, header + 80, sizeof count);
    if (count == 0 || size != headerBytes + facetBytes * count) return std::nullopt;

    TriangleList list;
    if (!readFacets(file, count, list, control)) return std::nullopt;
    const glm::vec3 centre = list.bounds.centre();
    for (PackedVertex& vertex : list.vertices) vertex.position -= centre;
    return list;
}
