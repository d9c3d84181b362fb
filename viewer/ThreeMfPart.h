// One model part of a 3MF package (an XML file such as /3D/3dmodel.model), parsed
// with expat as its bytes are unpacked: its objects (meshes, components), its
// colours and its build. Positions and translations come out in millimetres.
#pragma once

#include <glm/glm.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// A reference to an object, with where it is placed: a build item or a component.
struct ThreeMfPlacing {
    int objectId = 0;
    std::string part;      // the production extension's p:path, made a part key; "" for the same part
    std::string partName;  // that path as the file gives it
    glm::mat4 transform{1.0f};
};

struct ThreeMfObject {
    std::vector<glm::vec3> vertices;
    std::vector<std::uint32_t> corners;  // three a triangle, each below vertices.size()
    // 0xAABBGGRR a triangle when the triangles differ in colour; empty otherwise.
    std::vector<std::uint32_t> triangleColours;
    std::optional<std::uint32_t> colour;  // of every triangle, when triangleColours is empty
    std::vector<ThreeMfPlacing> components;
};

struct ThreeMfPart {
    std::unordered_map<int, ThreeMfObject> objects;
    std::vector<ThreeMfPlacing> build;
};

// The key of a part name: without leading '/', in lower case (part names in a
// package are compared without regard to case).
std::string threeMfPartKey(const std::string& name);

// The colour of today's uncoloured models, as a triangle's colour.
constexpr std::uint32_t kThreeMfDefaultColour = 0xFF4F80FFu;

class ThreeMfPartParser {
public:
    // `name` is the part's name, for the messages.
    explicit ThreeMfPartParser(std::string name);
    ~ThreeMfPartParser();
    ThreeMfPartParser(const ThreeMfPartParser&) = delete;
    ThreeMfPartParser& operator=(const ThreeMfPartParser&) = delete;

    // Parses the next bytes of the part; `last` with its end. False once the part is
    // found malformed; error() says where and why.
    bool feed(const char* data, std::size_t size, bool last);
    const std::string& error() const;
    // What the part holds, once fed whole.
    ThreeMfPart take();

    struct State;

private:
    std::unique_ptr<State> state;
};
