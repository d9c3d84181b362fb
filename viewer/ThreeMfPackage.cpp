/*
 * Reads a 3MF package into flat, centred vertex and index lists, and separately picks a preview
 * picture from one. For a model, the archive is checked, its model parts are parsed while
 * unpacking, and the relationships name the root part. The root's build items are then walked
 * through their components into a list of placed objects, from which the pieces are built. That
 * list points into the parsed parts, and building moves their lists out, so the parts must outlive
 * it and serve one build only. The picture search opens the archive itself and shares just the
 * relationship parsing.
 */
#include "viewer/ThreeMfPackage.h"

#include <expat.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>
#include <utility>

#include "core/ArchiveReader.h"
#include "viewer/ThreeMfPart.h"
#include "viewer/ZipGuard.h"

namespace {

constexpr std::uint64_t kRelationshipsLimit = std::uint64_t{1} << 20;
constexpr std::uint64_t kPictureLimit = std::uint64_t{8} << 20;
// Slicers keep a few pictures a plate; a package with more than this in pictures
// is looked at no further.
constexpr std::uint64_t kPicturesLimit = std::uint64_t{32} << 20;
constexpr std::size_t kNestingLimit = 64;
const char* const kModelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
const char* const kThumbnailRelationship =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";

// The size test comes first because the subtraction would wrap around for a text shorter than the
// ending.
bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The package's relationships (_rels/.rels): the first target of each type.
std::map<std::string, std::string> relationshipTargets(const std::string& text) {
    std::map<std::string, std::string> targets;
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) return targets;
    XML_SetUserData(parser, &targets);
    // Expat takes a plain function pointer, so the lambda captures nothing and reaches the map
    // through the user data.
    XML_SetStartElementHandler(parser, [](void* data, const XML_Char* name, const XML_Char** attributes) {
        // The parser is created without namespace handling, so a prefix stays in the name:
        // "r:Relationship" is compared as "Relationship".
        const char* bar = std::strrchr(name, ':');
        if (std::strcmp(bar != nullptr ? bar + 1 : name, "Relationship") != 0) return;
        std::string type, target;
        // Expat passes names and values alternately, closed by a null pointer, hence the step of
        // two.
        for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
            if (std::strcmp(a[0], "Type") == 0) type = a[1];
            if (std::strcmp(a[0], "Target") == 0) target = a[1];
        }
        auto& found = *static_cast<std::map<std::string, std::string>*>(data);
        if (!type.empty() && !found.count(type)) found[type] = target;
    });
    // The result is not looked at: after a parse error the targets met before it are kept, and
    // callers fall back to fixed names for what is absent. Both callers read the text under
    // kRelationshipsLimit, so its size fits an int.
    XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE);
    XML_ParserFree(parser);
    return targets;
}

struct Package {
    std::unordered_map<std::string, ThreeMfPart> parts;  // by part key
    std::unordered_map<std::string, std::string> names;  // a part key's name as the package spells it
    std::string relationships;
};

// Every model part and the relationships, each part parsed as it unpacks.
bool readParts(const std::string& path, Package& package, std::string& failure, ReadControl& control) {
    // Returns false in two ways: with `failure` filled for a bad package, or with it left empty
    // when the control asked to stop.
    ArchiveReader archive(path);
    std::uint64_t unpacked = 0;
    ArchiveReader::Entry entry;
    while (archive.nextEntry(entry)) {
        if (control.stop()) return false;
        const std::string key = threeMfPartKey(entry.name);
        if (!entry.regular) continue;
        if (key == "_rels/.rels") {
            const std::optional<std::string> text = archive.readWholeEntry(kRelationshipsLimit);
            if (!text) break;
            package.relationships = *text;
        } else if (endsWith(key, ".model")) {
            ThreeMfPartParser parser("/" + entry.name);
            const bool read = archive.readEntry(
                [&](const char* data, std::size_t size) {
                    // The count runs over all model parts, so each part may unpack only what the
                    // earlier ones left of the limit. The min keeps that unsigned subtraction from
                    // wrapping.
                    unpacked += size;
                    return parser.feed(data, size, false) && !control.stop();
                },
                kZipUnpackedLimit - std::min(unpacked, kZipUnpackedLimit));
            if (!read) break;
            // A stop also makes the sink return false, so it is told apart here before the parser
            // is asked for its verdict.
            if (control.stopped()) return false;
            // The empty final feed tells the parser that the part is complete, which is when a
            // document cut short shows up as an error.
            if (!parser.feed(nullptr, 0, true)) {
                failure = "part " + parser.error();
                return false;
            }
            package.parts[key] = parser.take();
            package.names[key] = "/" + entry.name;
        }
    }
    // The loop also ends when reading fails, so the archive's state decides whether this was
    // really its end.
    if (!archive.ok()) {
        failure = "package cannot be read: " + archive.error();
        return false;
    }
    return true;
}

// One placing of an object that the Package owns. The same object may appear in many entries, each
// with its own transform.
struct Placed {
    ThreeMfObject* object;
    glm::mat4 transform;
};

// Walks build references depth first and appends each object with triangles to `placed`. The first
// failure ends the whole walk with the trail left as it was, so a Placer is not used again after
// one.
class Placer {
public:
    Placer(Package& package, std::string& failure) : package(package), failure(failure) {}

    // A reference without a part means the part it was written in, hence `fromPart`.
    bool place(const std::string& fromPart, const ThreeMfPlacing& reference, const glm::mat4& outer) {
        const std::string key = reference.part.empty() ? fromPart : reference.part;
        const auto part = package.parts.find(key);
        if (part == package.parts.end()) return fail("package holds no model part " + reference.partName);
        const auto object = part->second.objects.find(reference.objectId);
        const std::string named = "object " + std::to_string(reference.objectId) + " of " + nameOf(key);
        if (object == part->second.objects.end()) return fail("build names " + named + ", which does not exist");
        // Only the chain of enclosing objects is searched, so an object may be used twice side by
        // side but not inside itself. The part key is compared too, because object ids are looked
        // up per part.
        for (const auto& [onPart, id] : trail)
            if (onPart == key && id == reference.objectId) return fail(named + " is made of itself");
        if (trail.size() >= kNestingLimit) return fail("components nest deeper than " + std::to_string(kNestingLimit));
        // The reference's own transform applies first, then the outer one: a component moved by 1
        // along x inside an item scaled by 2 ends up at x = 2.
        const glm::mat4 transform = outer * reference.transform;
        ThreeMfObject& found = object->second;
        if (!found.corners.empty()) {
            // Counted per placing, not per object: 1000 triangles placed five times count as 5000,
            // which is what the built lists will hold.
            triangles += found.corners.size() / 3;
            if (triangles > kThreeMfTriangleLimit)
                return fail("build places more than " + std::to_string(kThreeMfTriangleLimit) + " triangles");
            placed.push_back({&found, transform});
        }
        // Objects without triangles count as well. Otherwise 30 levels that each name the next one
        // twice would mean about a billion visits while staying under both the nesting and the
        // triangle limit.
        if (++placings > kThreeMfPlacementLimit)
            return fail("build places more than " + std::to_string(kThreeMfPlacementLimit) + " objects");
        trail.emplace_back(key, reference.objectId);
        for (const ThreeMfPlacing& component : found.components)
            if (!place(key, component, transform)) return false;
        trail.pop_back();
        return true;
    }

    std::vector<Placed> placed;

private:
    bool fail(const std::string& why) {
        failure = why;
        return false;
    }
    std::string nameOf(const std::string& key) const {
        const auto name = package.names.find(key);
        return name != package.names.end() ? name->second : "/" + key;
    }

    Package& package;
    std::string& failure;
    std::vector<std::pair<std::string, int>> trail;  // the objects being placed, outermost first
    std::uint64_t triangles = 0;
    std::uint64_t placings = 0;
};

// A coloured object's corners: one for each (vertex, colour) its triangles use.
struct ColouredCorners {
    std::vector<std::uint32_t> vertex;
    std::vector<std::uint32_t> colour;
    std::vector<unsigned int> indices;
};

// Splits vertices where colours meet, since a drawn vertex carries one colour. Triangles (0,1,2)
// in A and (0,2,3) in B give corners 0A 1A 2A 0B 2B 3B and indices 0 to 5; a further (0,3,1) in B
// reuses 3 and 5 and adds 1B as 6. It needs one colour per triangle and corners that lie within
// the vertex list.
ColouredCorners colouredCorners(const ThreeMfObject& object) {
    constexpr std::uint32_t none = ~std::uint32_t(0);
    ColouredCorners corners;
    // A vertex with a single colour is settled by this array alone; the hash map is touched only
    // for its second and later colours.
    std::vector<std::uint32_t> first(object.vertices.size(), none);  // its corner of the first colour it met
    std::unordered_map<std::uint64_t, std::uint32_t> others;         // vertex << 32 | colour
    corners.indices.reserve(object.corners.size());
    for (std::size_t at = 0; at < object.corners.size(); ++at) {
        const std::uint32_t vertex = object.corners[at];
        const std::uint32_t colour = object.triangleColours[at / 3];
        std::uint32_t index = first[vertex];
        const auto addCorner = [&] {
            corners.vertex.push_back(vertex);
            corners.colour.push_back(colour);
            return std::uint32_t(corners.vertex.size() - 1);
        };
        if (index == none) {
            index = first[vertex] = addCorner();
        } else if (corners.colour[index] != colour) {
            // The vertex is widened before the shift so that both halves fit the key. The 0 is a
            // placeholder, overwritten at once when the pair is new.
            const auto [slot, added] = others.try_emplace(std::uint64_t(vertex) << 32 | colour, 0u);
            if (added) slot->second = addCorner();
            index = slot->second;
        }
        corners.indices.push_back(index);
    }
    return corners;
}

// Red sits in the lowest byte and alpha is dropped: 0xFF0080FF gives red 1.0, green 128/255 or
// about 0.5, and blue 0.
glm::vec3 colourOf(std::uint32_t rgba) {
    return {float(rgba & 0xFF) / 255.0f, float(rgba >> 8 & 0xFF) / 255.0f, float(rgba >> 16 & 0xFF) / 255.0f};
}

glm::vec3 placedAt(const glm::mat4& transform, const glm::vec3& position) {
    return glm::vec3(transform * glm::vec4(position, 1.0f));
}

// Works in two passes, because the centre is known only after every placed vertex has been added
// to the bounds.
ThreeMfModel buildModel(std::vector<Placed>& placed) {
    std::unordered_map<const ThreeMfObject*, std::size_t> usesLeft;  // the lists move into the last
    for (const Placed& each : placed) ++usesLeft[each.object];
    std::unordered_map<const ThreeMfObject*, ColouredCorners> colouredOf;
    ThreeMfModel model;
    model.pieces.reserve(placed.size());
    for (const Placed& each : placed) {
        ThreeMfObject& object = *each.object;
        // For an object placed three times the count goes 2, 1, 0, so the first two placings copy
        // its indices and the third takes them.
        const bool last = --usesLeft[each.object] == 0;
        ThreeMfPiece piece;
        if (object.triangleColours.empty()) {
            piece.vertices.reserve(object.vertices.size());
            for (const glm::vec3& position : object.vertices) {
                piece.vertices.push_back({placedAt(each.transform, position), 0u});
                model.bounds.add(piece.vertices.back().position);
            }
            // The part's lists are not needed after their last placing.
            piece.indices = last ? std::move(object.corners) : object.corners;
            if (object.colour) piece.colour = colourOf(*object.colour);
        } else {
            // The colour split does not depend on the transform, so it is made once per object and
            // only the positions are worked out for each placing.
            auto found = colouredOf.find(each.object);
            if (found == colouredOf.end()) found = colouredOf.emplace(each.object, colouredCorners(object)).first;
            ColouredCorners& corners = found->second;
            piece.coloured.reserve(corners.vertex.size());
            for (std::size_t c = 0; c < corners.vertex.size(); ++c) {
                piece.coloured.push_back(
                    {placedAt(each.transform, object.vertices[corners.vertex[c]]), corners.colour[c]});
                model.bounds.add(piece.coloured.back().position);
            }
            piece.indices = last ? std::move(corners.indices) : corners.indices;
        }
        // Swapping with an empty vector releases the memory, which clear() would keep. It has to
        // follow the loops above, which still read these positions.
        if (last) std::vector<glm::vec3>().swap(object.vertices);
        model.pieces.push_back(std::move(piece));
    }
    const glm::vec3 centre = model.bounds.centre();
    for (ThreeMfPiece& piece : model.pieces) {
        for (PackedVertex& vertex : piece.vertices) vertex.position -= centre;
        for (ColouredVertex& vertex : piece.coloured) vertex.position -= centre;
    }
    return model;
}

}  // namespace

// An empty result with an empty `failure` means the read was stopped; otherwise `failure` says
// why.
std::optional<ThreeMfModel> readThreeMf(const std::string& path, std::string& failure, ReadControl& control) {
    failure = zipArchiveProblem(path);
    // Its texts say "3MF archive ...", for the line that already says 3MF.
    if (failure.rfind("3MF ", 0) == 0) failure.erase(0, 4);
    if (!failure.empty()) return std::nullopt;
    Package package;
    if (!readParts(path, package, failure, control)) return std::nullopt;
    const std::map<std::string, std::string> targets = relationshipTargets(package.relationships);
    const auto named = targets.find(kModelRelationship);
    // The usual place of the root part, for a package whose relationships name none.
    const std::string rootName = named != targets.end() ? named->second : "/3D/3dmodel.model";
    const std::string root = threeMfPartKey(rootName);
    const auto rootPart = package.parts.find(root);
    if (rootPart == package.parts.end()) {
        failure = "package holds no model part " + rootName;
        return std::nullopt;
    }
    Placer placer(package, failure);
    // Only the root part's build list is walked; other parts contribute the objects that it
    // reaches.
    for (const ThreeMfPlacing& item : rootPart->second.build)
        if (!placer.place(root, item, glm::mat4(1.0f))) return std::nullopt;
    if (control.stop()) return std::nullopt;
    return buildModel(placer.placed);
}

// Gives nothing, without a reason, for an archive that is refused or fails partway, even if a
// picture had already been read.
std::optional<std::string> threeMfThumbnailPng(const std::string& path) {
    if (!zipArchiveProblem(path).empty()) return std::nullopt;
    ArchiveReader archive(path);
    std::string relationships;
    std::map<std::string, std::string> pictures;  // the package's own, by part key
    // Tested before a picture is read, so the total can pass kPicturesLimit by at most the one
    // picture that crosses it.
    std::uint64_t kept = 0;
    ArchiveReader::Entry entry;
    while (archive.nextEntry(entry)) {
        const std::string key = threeMfPartKey(entry.name);
        if (!entry.regular) continue;
        if (key == "_rels/.rels") {
            relationships = archive.readWholeEntry(kRelationshipsLimit).value_or("");
        } else if (key.rfind("metadata/", 0) == 0 && endsWith(key, ".png") && entry.size.value_or(0) <= kPictureLimit &&
                   kept < kPicturesLimit) {
            // The relationships may come after the pictures: each is kept until they are known.
            if (std::optional<std::string> bytes = archive.readWholeEntry(kPictureLimit)) {
                kept += bytes->size();
                pictures[key] = std::move(*bytes);
            }
        }
    }
    if (!archive.ok()) return std::nullopt;
    const std::map<std::string, std::string> targets = relationshipTargets(relationships);
    const auto named = targets.find(kThumbnailRelationship);
    // Tried in order of preference: the picture the package names, then two fixed names. A named
    // target that was not kept, such as one outside metadata/ or not a PNG, falls through to
    // those.
    for (const std::string& key : {named != targets.end() ? threeMfPartKey(named->second) : std::string(),
                                   std::string("metadata/plate_1.png"), std::string("metadata/thumbnail.png")}) {
        const auto found = pictures.find(key);
        if (found != pictures.end()) return found->second;
    }
    return std::nullopt;
}
