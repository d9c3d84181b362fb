// 3MF packages as slicers write them, read as the pane reads them (without a GL
// context): the build, components, the production extension's parts, units,
// colours, the package's own picture, and the broken packages that must say why.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
#include "viewer/ModelFacts.h"
#include "viewer/ModelReading.h"

using namespace fixtures;

namespace {

// The content goes to disk first because readModel takes a path. A second call with the same name
// in one test replaces the first file.
ModelReadResult writeAndRead(const TempDir& dir, const std::string& name, const std::string& content) {
    writeFile(dir.path() / name, content);
    return readModel(dir.str(name));
}

// `more` is raw attribute text set into the element, such as a transform or a p:path. Left empty,
// the item sits where its object was drawn.
std::string item(int id, const std::string& more = "") {
    return "<item objectid=\"" + std::to_string(id) + "\" " + more + "/>";
}

// The twelve numbers are three rows of a 3 by 3 matrix, here the identity, and then the shift.
// std::to_string writes six decimals, so 20 becomes 20.000000.
std::string moved(float x, float y, float z) {
    return "transform=\"1 0 0 0 1 0 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(z) +
           "\"";
}

// Builds an object without a mesh of its own: what it shows comes wholly from the objects it
// refers to. The references are attribute text from component(), which is wrapped in an element
// here.
std::string components(int id, const std::vector<std::string>& references) {
    std::string text = "<object id=\"" + std::to_string(id) + "\" type=\"model\"><components>";
    for (const std::string& reference : references) text += "<component " + reference + "/>";
    return text + "</components></object>";
}

// Returns attributes without a tag, unlike item(), because components() adds the element around
// them.
std::string component(int id, const std::string& more = "") {
    return "objectid=\"" + std::to_string(id) + "\" " + more;
}

// Three indices make a triangle. An object placed twice is counted twice, since it arrives as two
// pieces.
std::size_t triangles(const ThreeMfModel& model) {
    std::size_t count = 0;
    for (const ThreeMfPiece& piece : model.pieces) count += piece.indices.size() / 3;
    return count;
}

// Two plates as a slicer lays them out: on the first a pair made of one cube
// twice (components), moved as a whole; on the second the cube alone, 50 along Y;
// an object no item names stays out.
std::string twoPlates() {
    // Object 2 holds the cube at x 0 to 10 and again at 20 to 30. Object 4 would reach x 1005, so
    // if it were placed by mistake the bounds would show it at once.
    const std::string resources = cubeObjectXml(1, 10.0f) +
                                  components(2, {component(1), component(1, moved(20, 0, 0))}) +
                                  cubeObjectXml(3, 5.0f, "") + components(4, {component(3, moved(1000, 0, 0))});
    // The item's move applies on top of the component's: the pair lands at x 100 to 110 and 120 to
    // 130, and the lone cube at y 50 to 60. That gives three pieces and a far corner of 130, 60,
    // 10.
    return threeMf(threeMfPart(resources, item(2, moved(100, 0, 0)) + item(1, moved(0, 50, 0))));
}

// The production extension: the root names objects in two parts of their own,
// each with its own object 1; the second part's object is made of its cube twice,
// one turned a quarter about Z.
std::string productionParts() {
    // Both items name object 1 and differ in their path alone, so objects must be looked up by
    // part and id together. The second path says B.model while the package stores b.model, so the
    // lookup has to ignore case.
    const std::string root = threeMfPart(
        "", item(1, "p:path=\"/3D/Objects/a.model\"") + item(1, "p:path=\"/3D/Objects/B.model\" " + moved(0, 0, 40)));
    const std::string a = threeMfPart(cubeObjectXml(1, 10.0f), "");
    // Points are rows multiplied from the left, so this matrix gives x' = -y - 5 and y' = x. The
    // cube of 20 then covers x -25 to -5 and y 0 to 20. A transposed reading would give x -5 to 15
    // and miss the expected minimum of -25.
    const std::string b =
        threeMfPart(cubeObjectXml(7, 20.0f) +
                        components(1, {component(7), component(7, "transform=\"0 1 0 -1 0 0 0 0 1 -5 0 0\"")}),
                    "");
    // The root is listed after the parts it refers to, so a reader cannot count on meeting it
    // first.
    return threeMfPackage({{"3D/Objects/a.model", a}, {"3D/Objects/b.model", b}, {"3D/3dmodel.model", root}});
}

// The cube's edge is one unit long, so the expected extents are simply the millimetres in that
// unit.
std::string cubeIn(const std::string& unit, const std::string& build) {
    return threeMf(threeMfPart(cubeObjectXml(1, 1.0f), build, unit));
}

}  // namespace

TEST(ThreeMf, TheBuildIsPlacedWithItsComponentsPartsAndTransformsInMillimetres) {
    TempDir dir;
    // Expected corners are in millimetres after all transforms. In the inch case the move is in
    // inches too, so the cube runs from 25.4 to 50.8. The meter case places one object twice on
    // the same spot and must still give two pieces.
    const struct {
        const char* name;
        std::string content;
        std::size_t pieces;
        glm::vec3 min, max;
    } cases[] = {
        {"plates.3mf", twoPlates(), 3, {0, 0, 0}, {130, 60, 10}},
        {"production.3mf", productionParts(), 3, {-25, 0, 0}, {20, 20, 60}},
        {"inch.3mf", cubeIn("inch", item(1, moved(1, 0, 0))), 1, {25.4f, 0, 0}, {50.8f, 25.4f, 25.4f}},
        {"micron.3mf", cubeIn("micron", item(1)), 1, {0, 0, 0}, {0.001f, 0.001f, 0.001f}},
        {"centimeter.3mf", cubeIn("centimeter", item(1)), 1, {0, 0, 0}, {10, 10, 10}},
        {"foot.3mf", cubeIn("foot", item(1)), 1, {0, 0, 0}, {304.8f, 304.8f, 304.8f}},
        {"meter.3mf", cubeIn("meter", item(1) + item(1)), 2, {0, 0, 0}, {1000, 1000, 1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelReadResult read = writeAndRead(dir, c.name, c.content);
        // These two are ASSERTs because the package is dereferenced below, which an empty optional
        // does not allow.
        ASSERT_EQ(read.failure, "");
        ASSERT_TRUE(read.package);
        EXPECT_EQ(read.package->pieces.size(), c.pieces);
        // Each mesh in these packages is a cube of 12 triangles, so the total follows from the
        // number of pieces.
        EXPECT_EQ(triangles(*read.package), 12 * c.pieces);
        for (int axis = 0; axis < 3; ++axis) {
            // The tolerance grows with coordinates above 1 and stays at 1e-4 below that: at 1000
            // mm it is 0.1 mm, enough for float rounding.
            EXPECT_NEAR(read.bounds.min[axis], c.min[axis], 1e-4f * std::max(1.0f, std::abs(c.min[axis])));
            EXPECT_NEAR(read.bounds.max[axis], c.max[axis], 1e-4f * std::max(1.0f, std::abs(c.max[axis])));
        }
        // The pieces keep their places about the model's centre.
        for (const ThreeMfPiece& piece : read.package->pieces)
            for (const PackedVertex& vertex : piece.vertices) {
                // Vertex positions are stored relative to the centre of the whole model, so adding
                // the centre gives back the place in the build. A piece centred on itself would
                // still fit the bounds' size but fall outside them here.
                const glm::vec3 at = vertex.position + read.bounds.centre();
                for (int axis = 0; axis < 3; ++axis) {
                    EXPECT_GE(at[axis], c.min[axis] - 1e-3f * std::max(1.0f, c.max[axis]));
                    EXPECT_LE(at[axis], c.max[axis] + 1e-3f * std::max(1.0f, c.max[axis]));
                }
            }
    }
    // Properties says the same, in mm.
    writeFile(dir.path() / "inch.3mf", cubeIn("inch", item(1)));
    // The facts come by another call than readModel, so the unit has to be applied there as well.
    // The file was just rewritten without its move, which leaves a plain cube of one inch.
    const ModelFacts facts = readModelFacts(dir.str("inch.3mf"));
    EXPECT_EQ(extentText(facts), "X 25.4 \u00d7 Y 25.4 \u00d7 Z 25.4 mm");
    EXPECT_EQ(facts.triangles, 12u);
    EXPECT_EQ(facts.vertices, 8u);
    // A build that places nothing is read whole but shows nothing, and says so.
    const ModelReadResult empty = writeAndRead(dir, "empty-build.3mf", cubeIn("millimeter", ""));
    EXPECT_FALSE(empty.package);
    // Just a part of the message is compared, unlike in the broken packages below, where the whole
    // text counts.
    EXPECT_NE(empty.failure.find("holds no triangles"), std::string::npos) << empty.failure;
}

TEST(ThreeMf, ColoursReachTheTrianglesAndUncolouredObjectsStayPlain) {
    TempDir dir;
    const ModelReadResult coloured = writeAndRead(dir, "coloured.3mf", colouredCubeThreeMf(10.0f));
    ASSERT_EQ(coloured.failure, "");
    ASSERT_EQ(coloured.package->pieces.size(), 1u);
    const ThreeMfPiece& cube = coloured.package->pieces[0];
    // A piece with several colours keeps its corners in `coloured` and leaves `vertices` empty.
    // The indices then point into `coloured`.
    EXPECT_TRUE(cube.vertices.empty());
    ASSERT_EQ(cube.indices.size(), 36u);
    // Faces 0-3 red (the object's own), 4-7 green (p1 of its base materials), 8-11 blue (a colour group).
    const std::uint32_t expected[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u};
    // Twelve corners are four triangles, so corner / 12 picks the colour: corner 11 is still red,
    // and corner 12, the first of face 4, is green.
    for (std::size_t corner = 0; corner < 36; ++corner)
        EXPECT_EQ(cube.coloured[cube.indices[corner]].colour, expected[corner / 12]) << "corner " << corner;
    // Each vertex once per colour it is used with: 8 corners, each on three faces of different colours.
    EXPECT_EQ(cube.coloured.size(), 24u);

    // Three objects, placed in the order of their ids: one with a colour for the whole object, one
    // with none, and one whose pindex 9 lies beyond the single entry of group 5.
    const std::string plain =
        threeMf(threeMfPart("<basematerials id=\"5\"><base displaycolor=\"#336699\"/></basematerials>" +
                                cubeObjectXml(1, 10.0f, "pid=\"5\" pindex=\"0\"") + cubeObjectXml(2, 10.0f) +
                                cubeObjectXml(3, 10.0f, "pid=\"5\" pindex=\"9\""),
                            item(1) + item(2) + item(3)));
    const ModelReadResult one = writeAndRead(dir, "one-colour.3mf", plain);
    ASSERT_EQ(one.failure, "");
    ASSERT_EQ(one.package->pieces.size(), 3u);
    for (const ThreeMfPiece& piece : one.package->pieces) {
        EXPECT_TRUE(piece.coloured.empty());  // the plain path: positions and the file's triangles
        EXPECT_EQ(piece.vertices.size(), 8u);
    }
    // One colour for the whole object goes to the piece itself and not to its corners. The ASSERT
    // guards the dereferences that follow.
    ASSERT_TRUE(one.package->pieces[0].colour);
    // The channels are the hex values over 255 with no gamma applied: 0x33 is 51 / 255 = 0.2 and
    // 0x99 is 153 / 255 = 0.6.
    EXPECT_NEAR(one.package->pieces[0].colour->r, 0.2f, 1e-3f);
    EXPECT_NEAR(one.package->pieces[0].colour->b, 0.6f, 1e-3f);
    EXPECT_FALSE(one.package->pieces[1].colour);
    EXPECT_FALSE(one.package->pieces[2].colour);  // an index its group does not have: the usual colour
}

TEST(ThreeMf, BrokenPackagesSayWhyAndShowNothing) {
    TempDir dir;
    const std::string cube = cubeObjectXml(1, 10.0f);
    // Ten levels of ten: 10^10 cubes; and the same over an object of 120 triangles.
    const auto tenfold = [](std::string leaf) {
        // Object N names object N - 1 ten times, so the leaf must have id 1. A hundred component
        // elements are enough for 10^10 placements, which is why the reader must stop at a limit
        // and not expand the whole tree.
        for (int level = 2; level <= 11; ++level)
            leaf += components(level, std::vector<std::string>(10, component(level - 1)));
        return leaf;
    };
    std::string bigLeaf = cube;
    const std::size_t first = bigLeaf.find("<triangle "), last = bigLeaf.find("</triangles>");
    const std::string triangleList = bigLeaf.substr(first, last - first);
    // `last` stays valid through the loop: text is inserted at the end of the first list, and
    // nothing before it moves. Nine copies make 120 triangles, which pass 50000000 after about
    // 416667 objects, before the object limit. The plain cube's 12 reach just 12000000 at that
    // limit, so there the object limit comes first.
    for (int copy = 1; copy < 10; ++copy) bigLeaf.insert(last, triangleList);
    std::string outOfRange = cube;
    // The cube's vertices are numbered 0 to 7, so 8 is the first index out of range. The 6 is the
    // length of v3="1" with its quotes.
    outOfRange.replace(outOfRange.find("v3=\"1\""), 6, "v3=\"8\"");
    const struct {
        const char* name;
        std::string content;
        std::string says;  // after "ERROR::3MF::"
    } cases[] = {
        {"missing-part.3mf", threeMf(threeMfPart("", item(1, "p:path=\"/3D/Objects/gone.model\""))),
         "package holds no model part /3D/Objects/gone.model"},
        {"missing-root.3mf", threeMfPackage({{"3D/other.model", threeMfPart(cube, item(1))}}),
         "package holds no model part /3D/3dmodel.model"},
        {"cycle.3mf", threeMf(threeMfPart(components(1, {component(2)}) + components(2, {component(1)}), item(1))),
         "object 1 of /3D/3dmodel.model is made of itself"},
        {"self.3mf", threeMf(threeMfPart(components(4, {component(4)}), item(4))),
         "object 4 of /3D/3dmodel.model is made of itself"},
        {"no-such-item.3mf", threeMf(threeMfPart(cube, item(1) + item(9))),
         "build names object 9 of /3D/3dmodel.model, which does not exist"},
        {"no-such-component.3mf", threeMf(threeMfPart(cube + components(2, {component(3)}), item(2))),
         "build names object 3 of /3D/3dmodel.model, which does not exist"},
        {"short-transform.3mf", threeMf(threeMfPart(cube, item(1, "transform=\"1 0 0 0 1 0 0 0 1 0 0\""))),
         "part /3D/3dmodel.model line 4: transform \"1 0 0 0 1 0 0 0 1 0 0\" is not 12 numbers"},
        {"long-transform.3mf", threeMf(threeMfPart(cube, item(1, "transform=\"1 0 0 0 1 0 0 0 1 0 0 0 5\""))),
         "part /3D/3dmodel.model line 4: a transform of more than 12 numbers"},
        {"word-transform.3mf", threeMf(threeMfPart(cube, item(1, "transform=\"1 0 0 0 one 0 0 0 1 0 0 0\""))),
         "part /3D/3dmodel.model line 4: transform \"1 0 0 0 one 0 0 0 1 0 0 0\" is not 12 numbers"},
        {"many-objects.3mf", threeMf(threeMfPart(tenfold(cube), item(11))), "build places more than 1000000 objects"},
        {"many-triangles.3mf", threeMf(threeMfPart(tenfold(bigLeaf), item(11))),
         "build places more than 50000000 triangles"},
        {"vertex-out-of-range.3mf", threeMf(threeMfPart(outOfRange, item(1))),
         "part /3D/3dmodel.model line 3: a triangle names vertex 8 of 8"},
        {"bad-unit.3mf", threeMf(threeMfPart(cube, item(1), "furlong")),
         "part /3D/3dmodel.model line 2: unit \"furlong\" is none of micron, millimeter, centimeter, inch, foot "
         "and meter"},
        {"twice.3mf", threeMf(threeMfPart(cube + cube, item(1))),
         "part /3D/3dmodel.model line 3: object 1 is defined twice"},
        {"bad-coordinate.3mf",
         threeMf(threeMfPart("<object id=\"1\"><mesh><vertices><vertex x=\"1\" y=\"q\" z=\"0\"/>"
                             "</vertices></mesh></object>",
                             item(1))),
         "part /3D/3dmodel.model line 3: vertex coordinate \"q\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelReadResult read = writeAndRead(dir, c.name, c.content);
        // The whole message is compared, so a change of wording in the reader has to be repeated
        // in the table above.
        EXPECT_EQ(read.failure, "ERROR::3MF::" + c.says);
        EXPECT_FALSE(read.package);
        // A failure found halfway must not leave the bounds of what was read before it.
        EXPECT_TRUE(read.bounds.empty());
    }
}

TEST(ThreeMf, ThePackagesOwnPictureIsFoundByItsRelationshipOrAsAPlatePicture) {
    TempDir dir;
    const std::string model = threeMfPart(cubeObjectXml(1, 10.0f), item(1));
    // The two colours make the PNG bytes differ, so comparing bytes tells which picture was
    // chosen.
    const std::string red = pngBytes(64, 64, 255, 0, 0), green = pngBytes(64, 64, 0, 255, 0);
    // The relationship wins over a plate picture, even one stored earlier. When its target is
    // missing, the plate picture takes over. Without a relationship a picture counts by its place
    // under Metadata, so the same thumbnail.png under Textures is not taken.
    const struct {
        const char* name;
        std::string content;
        std::string picture;
    } cases[] = {
        {"named.3mf",
         threeMfPackage({{"3D/3dmodel.model", model}, {"Metadata/plate_1.png", green}, {"Metadata/cover.png", red}},
                        "/3D/3dmodel.model", "/Metadata/cover.png"),
         red},
        {"plate.3mf", threeMfPackage({{"3D/3dmodel.model", model}, {"Metadata/plate_1.png", green}}), green},
        {"unnamed.3mf", threeMfPackage({{"Metadata/thumbnail.png", red}, {"3D/3dmodel.model", model}}), red},
        {"named-but-missing.3mf",
         threeMfPackage({{"3D/3dmodel.model", model}, {"Metadata/plate_1.png", green}}, "/3D/3dmodel.model",
                        "/Metadata/gone.png"),
         green},
        {"none.3mf", threeMfPackage({{"3D/3dmodel.model", model}}), ""},
        {"elsewhere.3mf", threeMfPackage({{"3D/3dmodel.model", model}, {"Textures/thumbnail.png", red}}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path() / c.name, c.content);
        // value_or turns "no picture" into the empty string, which is how the table writes it.
        EXPECT_EQ(threeMfThumbnailPng(dir.str(c.name)).value_or(""), c.picture);
        EXPECT_EQ(readModel(dir.str(c.name)).failure, "");  // the model is read as ever
    }
    // A file that is no archive at all gives an empty optional and no exception.
    writeFile(dir.path() / "no-zip.3mf", "not a package");
    EXPECT_FALSE(threeMfThumbnailPng(dir.str("no-zip.3mf")));
}
