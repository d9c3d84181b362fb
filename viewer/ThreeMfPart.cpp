/*
 * Turns the bytes of one model part into objects, colours and build placings through expat
 * callbacks. feed() passes bytes to expat, which calls startElement and endElement; these forward
 * to State::begin and State::end, which track the open object, colour group and build and fill
 * State::part. Coordinates and translations are scaled as they are read, so the model element's
 * unit has to arrive before them, and a colour group has to come before the objects that use it.
 * The first error is kept and stops the parser; after a successful last feed(), take() hands over
 * the result.
 */
#include "viewer/ThreeMfPart.h"

#include <expat.h>

#include <charconv>
#include <cstring>

namespace {

// The element's name without its namespace (expat gives "namespace|local").
const char* localName(const char* name) {
    // The last bar is the separator: a namespace URI may itself contain '|', but a local name
    // cannot. A name without a namespace is returned whole.
    const char* bar = std::strrchr(name, '|');
    return bar != nullptr ? bar + 1 : name;
}

// An attribute without a prefix reaches the handlers with no bar in its name, so a plain "path"
// does not match here.
bool isProductionPath(const char* name) {
    const char* bar = std::strrchr(name, '|');
    return bar != nullptr && std::strcmp(bar + 1, "path") == 0;
}

// A number as XML gives it: blanks around it allowed, and a leading '+'.
template <typename Number>
bool parseNumber(const char*& text, Number& value) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    // std::from_chars accepts neither leading blanks nor a '+', so both are skipped first. It does
    // stop cleanly at the first character that is not part of the number, which lets transformOf
    // read twelve in a row from one string.
    if (*text == '+') ++text;
    const char* end = text + std::strlen(text);
    const std::from_chars_result result = std::from_chars(text, end, value);
    // Text that is no number and a value out of Number's range both end here, with value
    // unchanged.
    if (result.ec != std::errc()) return false;
    text = result.ptr;
    return true;
}

// For attributes that hold one number and nothing else: "12 " is accepted, "12a" is not. In the
// second case value is already 12 when false is returned, so a caller that carries on has to reset
// it, as the pid and pindex readers do.
template <typename Number>
bool parseWhole(const char* text, Number& value) {
    if (!parseNumber(text, value)) return false;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
    return *text == '\0';
}

// Millimetres in one unit. The match is exact, case included; an unknown unit gives nothing, which
// State::begin turns into an error.
std::optional<double> unitScale(const std::string& unit) {
    static const std::pair<const char*, double> units[] = {
        {"micron", 0.001}, {"millimeter", 1.0}, {"centimeter", 10.0},
        {"inch", 25.4},    {"foot", 304.8},     {"meter", 1000.0},
    };
    for (const auto& [name, scale] : units)
        if (unit == name) return scale;
    return std::nullopt;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "#RRGGBB" or "#RRGGBBAA" as 0xAABBGGRR, the bytes in the order GL reads them.
std::optional<std::uint32_t> parseColour(const char* text) {
    const std::size_t length = std::strlen(text);
    if (text[0] != '#' || (length != 7 && length != 9)) return std::nullopt;
    // Alpha starts opaque and is replaced only by the nine character form. "#FF804F" fills the
    // bytes FF, 80, 4F and 255, giving 0xFF4F80FF.
    std::uint32_t bytes[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < (length - 1) / 2; ++i) {
        const int high = hexDigit(text[1 + 2 * i]), low = hexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes[i] = std::uint32_t(high * 16 + low);
    }
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
}

}  // namespace

// Brings different spellings of one part name to the same key: "/3D/Objects\A.model" becomes
// "3d/objects/a.model". Only ASCII letters are lowered, independent of the locale; other bytes
// stay as they are.
std::string threeMfPartKey(const std::string& name) {
    std::string key = name;
    while (!key.empty() && (key.front() == '/' || key.front() == '\\')) key.erase(0, 1);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\') c = '/';
    }
    return key;
}

// What the expat callbacks share during one part. The pointers group and object are set by a start
// tag and cleared by its end tag; they point into unordered_maps, whose elements keep their
// address when the map grows.
struct ThreeMfPartParser::State {
    std::string name;
    XML_Parser parser = nullptr;
    std::string error;
    ThreeMfPart part;
    // Millimetres per file unit, set by the model element; without a unit attribute it stays at
    // millimetres.
    double scale = 1.0;
    std::unordered_map<int, std::vector<std::uint32_t>> colourGroups;  // base materials and colour groups
    std::vector<std::uint32_t>* group = nullptr;                       // the one being read
    ThreeMfObject* object = nullptr;
    // The open object's own pid and pindex, used by its triangles that bring no pid or p1.
    int objectPid = -1;
    std::uint32_t objectPindex = 0;
    // Triangles read so far in the open object; beginObject sets it back to zero.
    std::size_t triangles = 0;
    bool inBuild = false;

    // Keeps only the first message, since expat may still deliver a callback after being stopped.
    // XML_FALSE makes the stop final, so the XML_Parse call in progress returns an error to
    // feed().
    void fail(const std::string& what) {
        if (!error.empty()) return;
        error = name + " line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ": " + what;
        XML_StopParser(parser, XML_FALSE);
    }

    // Nothing when the group is unknown or the index is past its end. Groups are looked up at
    // once, so one defined later in the part is not found.
    std::optional<std::uint32_t> colourOf(int pid, std::uint32_t index) const {
        const auto found = colourGroups.find(pid);
        if (found == colourGroups.end() || index >= found->second.size()) return std::nullopt;
        return found->second[index];
    }

    // Reads four rows of three numbers. Each row of the file becomes a column of the glm matrix,
    // which multiplies column vectors: numbers 0 to 2 fill column 0, and numbers 9 to 11, the
    // translation, fill column 3.
    bool transformOf(const char* whole, glm::mat4& transform) {
        double m[12];
        const char* text = whole;
        for (double& value : m) {
            if (!parseNumber(text, value)) {
                fail(std::string("transform \"") + whole + "\" is not 12 numbers");
                return false;
            }
        }
        while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
        if (*text != '\0') {
            fail("a transform of more than 12 numbers");
            return false;
        }
        // Row vectors times the matrix, the last row the translation.
        for (int column = 0; column < 4; ++column)
            transform[column] = glm::vec4(float(m[3 * column]), float(m[3 * column + 1]), float(m[3 * column + 2]),
                                          column == 3 ? 1.0f : 0.0f);
        // Only the translation is a length. Vertices are already in millimetres, so scaling the
        // other columns too would apply the unit twice. With inches, a translation of 2 becomes
        // 50.8.
        transform[3] = glm::vec4(glm::vec3(transform[3]) * float(scale), 1.0f);
        return true;
    }

    // Shared by build items and components. Nothing is appended unless the object id was read and
    // the transform, if given, is valid; without a transform the placing keeps the identity.
    void placing(const char** attributes, std::vector<ThreeMfPlacing>& into) {
        ThreeMfPlacing placed;
        bool named = false;
        for (const char** a = attributes; *a != nullptr; a += 2) {
            if (std::strcmp(a[0], "objectid") == 0) {
                if (!parseWhole(a[1], placed.objectId)) return fail(std::string("object id \"") + a[1] + "\"");
                named = true;
            } else if (std::strcmp(a[0], "transform") == 0) {
                if (!transformOf(a[1], placed.transform)) return;
            } else if (isProductionPath(a[0])) {
                placed.part = threeMfPartKey(a[1]);
                placed.partName = a[1];
            }
        }
        if (!named) return fail("a reference without an object id");
        into.push_back(std::move(placed));
    }

    // Each axis sets one bit of seen (x 1, y 2, z 4), so 7 means that all three were given, in
    // whatever order. Other attributes are skipped.
    void vertex(const char** attributes) {
        glm::vec3 position;
        int seen = 0;
        for (const char** a = attributes; *a != nullptr; a += 2) {
            const char axis = a[0][0];
            if (a[0][1] != '\0' || axis < 'x' || axis > 'z') continue;
            double value = 0;
            if (!parseWhole(a[1], value)) return fail(std::string("vertex coordinate \"") + a[1] + "\"");
            position[axis - 'x'] = float(value * scale);
            seen |= 1 << (axis - 'x');
        }
        if (seen != 7) return fail("a vertex without x, y and z");
        object->vertices.push_back(position);
    }

    // Corners are checked against the vertices read so far, so the vertices have to precede the
    // triangles. That check is what keeps every stored corner below vertices.size().
    void triangle(const char** attributes) {
        std::uint32_t corner[3] = {0, 0, 0};
        int seen = 0;
        int pid = objectPid;
        std::optional<std::uint32_t> p1;
        for (const char** a = attributes; *a != nullptr; a += 2) {
            const char* key = a[0];
            if (key[0] == 'v' && key[1] >= '1' && key[1] <= '3' && key[2] == '\0') {
                const int at = key[1] - '1';
                if (!parseWhole(a[1], corner[at]) || corner[at] >= object->vertices.size())
                    return fail(std::string("a triangle names vertex ") + a[1] + " of " +
                                std::to_string(object->vertices.size()));
                seen |= 1 << at;
            } else if (std::strcmp(key, "pid") == 0) {
                // Unlike a bad corner, a bad colour reference does not fail the part; the triangle
                // falls back to the object's colour or the default.
                if (!parseWhole(a[1], pid)) pid = -1;
            } else if (std::strcmp(key, "p1") == 0) {
                std::uint32_t index = 0;
                if (parseWhole(a[1], index)) p1 = index;
            }
        }
        if (seen != 7) return fail("a triangle without v1, v2 and v3");
        object->corners.insert(object->corners.end(), corner, corner + 3);
        const std::uint32_t usual = object->colour.value_or(kThreeMfDefaultColour);
        // The group comes from the triangle's pid, else the object's; the index from p1, else the
        // object's pindex. If that names no colour, the usual one is taken.
        const std::uint32_t colour = colourOf(pid, p1.value_or(objectPindex)).value_or(usual);
        std::vector<std::uint32_t>& colours = object->triangleColours;
        // Only an object whose triangles differ keeps a colour a triangle.
        if (!colours.empty()) {
            colours.push_back(colour);
        } else if (colour != usual) {
            // The first differing triangle fills in its predecessors. If it is the fourth,
            // triangles is 3, so three usual colours go in before its own and the list again has
            // one entry a triangle.
            colours.assign(triangles, usual);
            colours.push_back(colour);
        }
        ++triangles;
    }

    void beginObject(const char** attributes) {
        int id = 0;
        bool named = false;
        int pid = -1;
        std::uint32_t pindex = 0;
        for (const char** a = attributes; *a != nullptr; a += 2) {
            if (std::strcmp(a[0], "id") == 0) {
                named = parseWhole(a[1], id);
                if (!named) return fail(std::string("object id \"") + a[1] + "\"");
            } else if (std::strcmp(a[0], "pid") == 0) {
                if (!parseWhole(a[1], pid)) pid = -1;
            } else if (std::strcmp(a[0], "pindex") == 0) {
                if (!parseWhole(a[1], pindex)) pindex = 0;
            }
        }
        if (!named) return fail("an object without an id");
        // The object is created in the map straight away, and its children fill it in place. A
        // repeated id is refused, as a reference to it would be ambiguous.
        const auto [at, added] = part.objects.try_emplace(id);
        if (!added) return fail("object " + std::to_string(id) + " is defined twice");
        object = &at->second;
        objectPid = pid;
        objectPindex = pindex;
        object->colour = colourOf(pid, pindex);
        triangles = 0;
    }

    // Base materials and colour groups share one id space here. Without a readable id, group stays
    // null and begin() passes over the entries.
    void beginColourGroup(const char** attributes) {
        for (const char** a = attributes; *a != nullptr; a += 2) {
            int id = 0;
            if (std::strcmp(a[0], "id") == 0 && parseWhole(a[1], id)) group = &colourGroups[id];
        }
    }

    // A missing or unreadable colour still adds an entry, the default one. Leaving it out would
    // shift the index of every later colour in the group.
    void colourEntry(const char** attributes, const char* key) {
        std::uint32_t colour = kThreeMfDefaultColour;
        for (const char** a = attributes; *a != nullptr; a += 2)
            if (std::strcmp(a[0], key) == 0) colour = parseColour(a[1]).value_or(kThreeMfDefaultColour);
        group->push_back(colour);
    }

    void begin(const char* element, const char** attributes) {
        const char* local = localName(element);
        // Vertices and triangles are picked out by their first letter, ahead of the chain of
        // comparisons below. Other names with these letters go on to that chain.
        switch (local[0]) {
            case 'v':
                if (object != nullptr && std::strcmp(local, "vertex") == 0) return vertex(attributes);
                break;
            case 't':
                if (object != nullptr && std::strcmp(local, "triangle") == 0) return triangle(attributes);
                break;
            default:
                break;
        }
        if (std::strcmp(local, "object") == 0) {
            beginObject(attributes);
        } else if (std::strcmp(local, "component") == 0 && object != nullptr) {
            placing(attributes, object->components);
        } else if (std::strcmp(local, "item") == 0 && inBuild) {
            placing(attributes, part.build);
        } else if (std::strcmp(local, "build") == 0) {
            inBuild = true;
        } else if (std::strcmp(local, "basematerials") == 0 || std::strcmp(local, "colorgroup") == 0) {
            beginColourGroup(attributes);
        } else if (group != nullptr && std::strcmp(local, "base") == 0) {
            colourEntry(attributes, "displaycolor");
        } else if (group != nullptr && std::strcmp(local, "color") == 0) {
            colourEntry(attributes, "color");
        } else if (std::strcmp(local, "model") == 0) {
            for (const char** a = attributes; *a != nullptr; a += 2) {
                if (std::strcmp(a[0], "unit") != 0) continue;
                const std::optional<double> known = unitScale(a[1]);
                if (!known)
                    return fail(std::string("unit \"") + a[1] +
                                "\" is none of micron, millimeter, "
                                "centimeter, inch, foot and meter");
                scale = *known;
            }
        }
    }

    // Clears what begin() set, so that elements outside their parent are ignored: a component
    // needs an open object, an item an open build.
    void end(const char* element) {
        const char* local = localName(element);
        if (std::strcmp(local, "object") == 0) {
            object = nullptr;
        } else if (std::strcmp(local, "build") == 0) {
            inBuild = false;
        } else if (std::strcmp(local, "basematerials") == 0 || std::strcmp(local, "colorgroup") == 0) {
            group = nullptr;
        }
    }
};

namespace {

using State = ThreeMfPartParser::State;

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    static_cast<State*>(data)->begin(name, attributes);
}

void XMLCALL endElement(void* data, const XML_Char* name) {
    static_cast<State*>(data)->end(name);
}

}  // namespace

// The '|' given to expat is the separator that localName and isProductionPath look for. If no
// parser can be made, the error set here makes feed() return before it would use the null pointer.
ThreeMfPartParser::ThreeMfPartParser(std::string name) : state(std::make_unique<State>()) {
    state->name = std::move(name);
    state->parser = XML_ParserCreateNS(nullptr, '|');
    if (state->parser == nullptr) {
        state->error = state->name + ": out of memory";
        return;
    }
    // The callbacks get the State itself, which lives on the heap and keeps its address for as
    // long as the parser does.
    XML_SetUserData(state->parser, state.get());
    XML_SetElementHandler(state->parser, startElement, endElement);
}

// Defined here because the unique_ptr needs the complete State to delete it. The expat parser is a
// plain handle and has to be freed by hand.
ThreeMfPartParser::~ThreeMfPartParser() {
    if (state->parser != nullptr) XML_ParserFree(state->parser);
}

bool ThreeMfPartParser::feed(const char* data, std::size_t size, bool last) {
    if (!state->error.empty()) return false;
    // XML_Parse also reports an error when fail() stopped it. The second condition then keeps
    // fail()'s message instead of replacing it with expat's general one about an aborted parse.
    if (XML_Parse(state->parser, data, static_cast<int>(size), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR &&
        state->error.empty()) {
        state->error = state->name + " line " + std::to_string(XML_GetCurrentLineNumber(state->parser)) + ": " +
                       XML_ErrorString(XML_GetErrorCode(state->parser));
    }
    return state->error.empty();
}

const std::string& ThreeMfPartParser::error() const {
    return state->error;
}

// Moves the part out instead of copying its meshes, so it is meant to be called once.
ThreeMfPart ThreeMfPartParser::take() {
    return std::move(state->part);
}
