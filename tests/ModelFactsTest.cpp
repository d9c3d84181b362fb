// The facts Properties shows of a model, read without a GL context.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <utime.h>

#include "platform/Platform.h"
#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
#include "viewer/ModelFacts.h"
#include "viewer/ModelReading.h"

namespace {

using namespace fixtures;

// A box 20 × 30.5 × 10 away from the origin, so an extent taken from the centred
// vertices or from the wrong axis shows.
const float kLow[3] = {100.0f, -50.0f, 7.0f};
// Each span is a short decimal that binary floats hold exactly: 120 - 100 = 20, -19.5 - (-50) =
// 30.5, 17 - 7 = 10.
const float kHigh[3] = {120.0f, -19.5f, 17.0f};

// Joins the coordinates as fixed six-decimal text, so 30.5 becomes "30.500000"; box values lose
// nothing on the way into a file.
std::string corner(const float* p, const char* separator) {
    return std::to_string(p[0]) + separator + std::to_string(p[1]) + separator + std::to_string(p[2]);
}

// Spells out the corners of every triangle, so the text carries 36 vertex lines for only 8
// distinct points.
std::string asciiStl() {
    std::string text = "solid box\n";
    for (const Triangle& t : boxTriangles(kLow, kHigh)) {
        text += "facet normal 0 0 0\nouter loop\n";
        for (const auto& c : t.corners) text += "vertex " + corner(c, " ") + "\n";
        text += "endloop\nendfacet\n";
    }
    return text + "endsolid box\n";
}

// The header's counts, 8 and 12, are literals and must stay equal to the corners and faces the
// loops write.
std::string ply() {
    std::string text =
        "ply\nformat ascii 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
        "element face 12\nproperty list uchar int vertex_indices\nend_header\n";
    for (const auto& c : box(kLow, kHigh).corners) text += corner(c, " ") + "\n";
    // The leading 3 is the length of the index list. Indices stay zero-based as in Box::faces,
    // whereas boxObj adds 1.
    for (const auto& f : Box::faces)
        text += "3 " + std::to_string(f[0]) + " " + std::to_string(f[1]) + " " + std::to_string(f[2]) + "\n";
    return text;
}

// The object id has to be 1, because threeMfModel with a count of 1 builds only the item that
// refers to id 1.
std::string boxThreeMf() {
    std::string object = "<object id=\"1\" type=\"model\"><mesh><vertices>";
    for (const auto& c : box(kLow, kHigh).corners)
        object += "<vertex x=\"" + std::to_string(c[0]) + "\" y=\"" + std::to_string(c[1]) + "\" z=\"" +
                  std::to_string(c[2]) + "\"/>";
    object += "</vertices><triangles>";
    for (const auto& f : Box::faces)
        object += "<triangle v1=\"" + std::to_string(f[0]) + "\" v2=\"" + std::to_string(f[1]) + "\" v3=\"" +
                  std::to_string(f[2]) + "\"/>";
    object += "</triangles></mesh></object>";
    return threeMf(threeMfModel(object, 1));
}

}  // namespace

TEST(ModelFacts, BoxOfKnownSizeInEveryFormat) {
    TempDir dir;
    writeBinaryStl(dir.str("binary.stl"), boxTriangles(kLow, kHigh));
    // The upper-case extension must lead to the same facts as a lower-case one.
    writeFile(dir.path() / "ascii.STL", asciiStl());
    // No lost.mtl is ever written, hence its "(missing)". The expected text lists the libraries in
    // the order of these lines.
    writeFile(dir.path() / "box.obj", boxObj(kLow, kHigh, "mtllib cube.mtl\nmtllib lost.mtl\nusemtl skin\n"));
    // The texture names appear only here, so reporting them requires following the OBJ to this
    // library. Of the two, only wood.png is created.
    writeFile(dir.path() / "cube.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd wood.png\nmap_Ks gone.png\n");
    writeFile(dir.path() / "wood.png", "only its being there counts");
    writeFile(dir.path() / "box.3mf", boxThreeMf());
    writeFile(dir.path() / "box.ply", ply());
    struct {
        const char* name;
        const char* extent;
        const char* materials;  // "" for formats that name no files
        const char* textures;
    } cases[] = {
        {"binary.stl", "X 20 \u00d7 Y 30.5 \u00d7 Z 10 mm", "", ""},
        {"ascii.STL", "X 20 \u00d7 Y 30.5 \u00d7 Z 10 mm", "", ""},
        {"box.obj", "X 20 \u00d7 Y 30.5 \u00d7 Z 10 units", "cube.mtl (found), lost.mtl (missing)",
         "wood.png (found), gone.png (missing)"},
        {"box.3mf", "X 20 \u00d7 Y 30.5 \u00d7 Z 10 mm", "", ""},
        {"box.ply", "X 20 \u00d7 Y 30.5 \u00d7 Z 10 units", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh capture for each file, stopped before its text is compared, limits the check to
        // what this one read printed.
        ConsoleCapture console;
        const ModelFacts facts = readModelFacts(dir.str(c.name));
        console.stop();
        EXPECT_EQ(console.out + console.err, "");  // the window prints what it must
        EXPECT_EQ(facts.failure, "");
        EXPECT_EQ(extentText(facts), c.extent);
        EXPECT_EQ(facts.triangles, 12u);
        EXPECT_EQ(facts.vertices, 8u);  // each corner once, however often the faces repeat it
        // Only box.obj has a non-empty materials text, so it alone must report that it names
        // files.
        EXPECT_EQ(facts.namesFiles, *c.materials != '\0');
        if (facts.namesFiles) {
            EXPECT_EQ(namedFilesText(facts.materialLibraries), c.materials);
            EXPECT_EQ(namedFilesText(facts.textures), c.textures);
        }
    }
}

TEST(ModelFacts, DistinctPositionsCountEachPointOnce) {
    EXPECT_EQ(distinctPositions({}), 0u);
    // Five points give 3: negative zero equals zero, the repeated (1, 2, 3) counts once, and
    // 3.0001 stays apart from 3, so nearby points are not merged.
    EXPECT_EQ(distinctPositions({{0, 0, 0}, {-0.0f, 0, -0.0f}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3.0001f}}), 3u);
    std::vector<glm::vec3> grid;  // enough points to make the table grow and collide
    // Integer division makes a 50 by 60 grid, from (0, 0) to (49, 59). The second loop adds the
    // same 3000 points again, which must not raise the count.
    for (int i = 0; i < 3000; ++i) grid.emplace_back(float(i % 50), float(i / 50), 0.0f);
    for (int i = 0; i < 3000; ++i) grid.emplace_back(float(i % 50), float(i / 50), 0.0f);
    EXPECT_EQ(distinctPositions(grid), 3000u);
}

TEST(ModelFacts, NoFileNamedAndNothingReadable) {
    TempDir dir;
    // A flat triangle without an mtllib line: Z has zero extent, and both file lists must read
    // "none" instead of being blank.
    writeFile(dir.path() / "plain.obj", "v 0 0 0\nv 1 0 0\nv 0 2 0\nf 1 2 3\n");
    // The text breaks off inside a vertex, after two of its three coordinates.
    writeFile(dir.path() / "broken.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 1 2\n");
    ConsoleCapture quiet;
    const ModelFacts plain = readModelFacts(dir.str("plain.obj"));
    EXPECT_EQ(plain.failure, "");
    EXPECT_EQ(extentText(plain), "X 1 \u00d7 Y 2 \u00d7 Z 0 units");
    EXPECT_EQ(namedFilesText(plain.materialLibraries), "none");
    EXPECT_EQ(namedFilesText(plain.textures), "none");

    // The same line the pane prints for the file, for the window to show.
    for (const char* name : {"broken.stl", "absent.stl"}) {
        SCOPED_TRACE(name);
        const ModelFacts broken = readModelFacts(dir.str(name));
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(broken.failure.rfind("ERROR::ASSIMP::", 0), 0u) << broken.failure;
        EXPECT_EQ(broken.failure, readModel(dir.str(name)).failure);
    }
}

TEST(FileModifiedText, LocalTimeOfTheLastWrite) {
    TempDir dir;
    writeFile(dir.path() / "a.stl", "x");
    const char* oldZone = std::getenv("TZ");
    // Copied before setenv, which may invalidate the pointer getenv returned; afterwards oldZone
    // serves only to tell whether TZ was set.
    const std::string keptZone = oldZone ? oldZone : "";
    setenv("TZ", "UTC", 1);
    // Makes the C library take up the changed TZ before any local time is formatted.
    tzset();
    // Access and modification time in seconds since 1970: 19675 days lead to 2023-11-14, and the
    // remaining 80000 seconds are 22:13:20.
    utimbuf times{1700000000, 1700000000};
    ASSERT_EQ(utime(dir.str("a.stl").c_str(), &times), 0);
    EXPECT_EQ(platform::fileModifiedText(dir.str("a.stl")), std::optional<std::string>("2023-11-14 22:13:20"));
    EXPECT_EQ(platform::fileModifiedText(dir.str("absent.stl")), std::nullopt);
    // An unset TZ differs from an empty one, so it is removed again and not set to the empty
    // keptZone.
    if (oldZone) {
        setenv("TZ", keptZone.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    // Later tests in the same process get the previous zone back.
    tzset();
}
