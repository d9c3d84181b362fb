// Scene-to-mesh conversion and texture bookkeeping; none of these needs a GL context.
#include <gtest/gtest.h>

#include <glm/gtc/type_ptr.hpp>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>

#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
#include "viewer/BinaryStl.h"
#include "viewer/MeshBuilding.h"
#include "viewer/Model.h"
#include "viewer/TextureLoading.h"

namespace {

// Two unit-ish triangles far apart, in two OBJ objects, without normals.
const char* const kTwoObjectsObj =
    "o left\n"
    "v -12 0 0\nv -10 0 0\nv -10 2 0\n"
    "f 1 2 3\n"
    "o right\n"
    "v 10 0 5\nv 12 0 5\nv 12 0 7\n"
    "f 4 5 6\n";

const aiScene* readScene(Assimp::Importer& importer, const std::string& path) {
    return importer.ReadFile(path, aiProcess_Triangulate | aiProcess_FlipUVs);
}

// A mesh built by hand, for faces Assimp's readers would not produce.
struct HandMesh {
    explicit HandMesh(const std::vector<aiVector3D>& points, const std::vector<std::vector<unsigned>>& faces) {
        mesh.mNumVertices = static_cast<unsigned>(points.size());
        mesh.mVertices = new aiVector3D[points.size()];
        std::copy(points.begin(), points.end(), mesh.mVertices);
        mesh.mNumFaces = static_cast<unsigned>(faces.size());
        mesh.mFaces = new aiFace[faces.size()];
        for (std::size_t f = 0; f < faces.size(); ++f) {
            mesh.mFaces[f].mNumIndices = static_cast<unsigned>(faces[f].size());
            mesh.mFaces[f].mIndices = new unsigned[faces[f].size()];
            std::copy(faces[f].begin(), faces[f].end(), mesh.mFaces[f].mIndices);
        }
    }
    aiMesh mesh;
};

bool isFinite(const glm::vec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

TEST(ModelBuilding, MeshesOfOneModelShareOneCentre) {
    TempDir folder;
    writeFile(folder.str("two.obj"), kTwoObjectsObj);
    Assimp::Importer importer;
    const aiScene* scene = readScene(importer, folder.str("two.obj"));
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mNumMeshes, 2u);

    const Bounds bounds = sceneBounds(*scene);
    EXPECT_EQ(bounds.centre(), glm::vec3(0.0f, 1.0f, 3.5f));
    EXPECT_FLOAT_EQ(bounds.radius(), 0.5f * std::sqrt(24.0f * 24.0f + 2.0f * 2.0f + 7.0f * 7.0f));

    testing::internal::CaptureStdout();
    const MeshGeometry left = buildMeshGeometry(*scene->mMeshes[0], bounds.centre());
    const MeshGeometry right = buildMeshGeometry(*scene->mMeshes[1], bounds.centre());
    const std::string output = testing::internal::GetCapturedStdout();

    // The pieces keep their places relative to each other instead of piling up at 0.
    ASSERT_EQ(left.vertices.size(), 3u);
    ASSERT_EQ(right.vertices.size(), 3u);
    EXPECT_EQ(left.vertices[0].position, glm::vec3(-12.0f, -1.0f, -3.5f));
    EXPECT_EQ(right.vertices[2].position, glm::vec3(12.0f, -1.0f, 3.5f));
    EXPECT_EQ(left.indices, (std::vector<unsigned>{0, 1, 2}));

    // No normals in the file: one message per mesh, and each face's flat normal.
    EXPECT_EQ(output,
              "Mesh has no normals. Recalculating normals...\n"
              "Mesh has no normals. Recalculating normals...\n");
    for (const Vertex& v : left.vertices) EXPECT_EQ(v.normal, glm::vec3(0.0f, 0.0f, 1.0f));
    for (const Vertex& v : right.vertices) EXPECT_EQ(v.normal, glm::vec3(0.0f, -1.0f, 0.0f));
}

TEST(ModelBuilding, NormalsAndTextureCoordinatesOfTheFileAreKept) {
    TempDir folder;
    writeFile(folder.str("quad.obj"),
              "v 0 0 0\nv 4 0 0\nv 4 2 0\nv 0 2 0\n"
              "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
              "vn 0 0 1\n"
              "f 1/1/1 2/2/1 3/3/1 4/4/1\n");
    Assimp::Importer importer;
    const aiScene* scene = readScene(importer, folder.str("quad.obj"));
    ASSERT_NE(scene, nullptr);
    testing::internal::CaptureStdout();
    const MeshGeometry quad = buildMeshGeometry(*scene->mMeshes[0], sceneBounds(*scene).centre());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    ASSERT_EQ(quad.vertices.size(), 4u);  // triangulated into two faces over the same corners
    EXPECT_EQ(quad.indices.size(), 6u);
    float lowest = 1e9f;
    for (const Vertex& v : quad.vertices) {
        EXPECT_EQ(v.normal, glm::vec3(0.0f, 0.0f, 1.0f));
        EXPECT_LE(std::abs(v.position.x), 2.0f);
        EXPECT_LE(std::abs(v.position.y), 1.0f);
        // Texture rows are flipped by the reader: the bottom edge (y = -1) gets v = 1.
        if (v.position.y < lowest) lowest = v.position.y;
        if (v.position.y == -1.0f) EXPECT_FLOAT_EQ(v.texCoords.y, 1.0f);
    }
    EXPECT_EQ(lowest, -1.0f);
}

TEST(ModelBuilding, DegenerateFacesLeaveTheirNormalsAloneAndLinesAreNoTriangles) {
    // Faces: a good triangle, three equal corners, three collinear corners, and a line.
    HandMesh hand({{0, 0, 0},
                   {1, 0, 0},
                   {0, 1, 0},
                   {5, 5, 5},
                   {5, 5, 5},
                   {5, 5, 5},
                   {0, 0, 3},
                   {1, 1, 3},
                   {3, 3, 3},
                   {7, 0, 0},
                   {8, 0, 0}},
                  {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 10}});
    testing::internal::CaptureStdout();
    const MeshGeometry geometry = buildMeshGeometry(hand.mesh, glm::vec3(0.0f));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Mesh has no normals. Recalculating normals...\n");

    EXPECT_EQ(geometry.indices, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(geometry.vertices[i].normal, glm::vec3(0.0f, 0.0f, 1.0f));
    for (unsigned i = 3; i < 11; ++i) {
        EXPECT_TRUE(isFinite(geometry.vertices[i].normal)) << "vertex " << i;
        EXPECT_EQ(geometry.vertices[i].normal, glm::vec3(0.0f)) << "vertex " << i;
    }
}

TEST(ModelBuilding, DegenerateFaceDoesNotOverwriteASharedVertex) {
    // Vertex 2 is shared: the good face gives it a normal, the later degenerate face must not spoil it.
    HandMesh hand({{0, 0, 0}, {0, 2, 0}, {0, 0, 2}, {0, 0, 4}}, {{0, 1, 2}, {2, 3, 3}});
    testing::internal::CaptureStdout();
    const MeshGeometry geometry = buildMeshGeometry(hand.mesh, glm::vec3(0.0f));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(geometry.vertices[2].normal, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(geometry.vertices[3].normal, glm::vec3(0.0f));
}

#ifndef _WIN32  // Not on Windows: it expects the POSIX forms of paths ('/' alone a separator, no drive or long-path
                // prefix); the Windows forms are tested in FolderTaggingTest and FileIteratorPlatformTest.
TEST(ModelBuilding, TextureNamesAreJoinedWithThePlatformSeparator) {
    struct Case {
        std::string folder, name, expected;
    };
    const Case cases[] = {
        {"/models/boat", "wood.png", "/models/boat/wood.png"},
        {"/models/boat", "maps\\wood.png", "/models/boat/maps/wood.png"},
        {"/models/boat", "maps/wood.png", "/models/boat/maps/wood.png"},
        {"", "wood.png", "wood.png"},
        {"", "textures\\wood.png", "textures/wood.png"},
        {"/models/boat", "/srv/maps/wood.png", "/srv/maps/wood.png"},
        {"/", "wood.png", "/wood.png"},  // a model in the root
    };
    for (const Case& c : cases) EXPECT_EQ(joinTexturePath(c.folder, c.name), c.expected) << c.name;
}
#endif

TEST(ModelBuilding, SamplerNamesCountPerKindAndUnitsFollowTheList) {
    const std::vector<Texture> textures = {{1, "texture_diffuse", "a.png"},  {2, "texture_diffuse", "b.png"},
                                           {3, "texture_specular", "c.png"}, {4, "texture_height", "d.png"},
                                           {5, "texture_normal", "e.png"},   {6, "texture_other", "f.png"},
                                           {7, "texture_normal", "g.png"}};
    EXPECT_EQ(samplerNames(textures),
              (std::vector<std::string>{"texture_diffuse1", "texture_diffuse2", "texture_specular1", "texture_height1",
                                        "texture_normal1", "texture_other", "texture_normal2"}));
    EXPECT_TRUE(samplerNames({}).empty());
}

TEST(ModelBuilding, TexturesAreLoadedOncePerNameForTheWholeRun) {
    aiMaterial material;
    const aiString shared("shared.png");
    const aiString missing("missing.png");
    material.AddProperty(&shared, AI_MATKEY_TEXTURE_DIFFUSE(0));
    material.AddProperty(&shared, AI_MATKEY_TEXTURE_DIFFUSE(1));
    material.AddProperty(&missing, AI_MATKEY_TEXTURE_DIFFUSE(2));
    material.AddProperty(&shared, AI_MATKEY_TEXTURE_SPECULAR(0));

    Model model;
    model.directory = "/models/first";
    std::map<std::string, int> loads;
    unsigned nextId = 10;
    model.loadTexture = [&](const std::string& name, const std::string& folder) {
        ++loads[folder + "|" + name];
        return nextId++;  // a failed read still yields a fresh name
    };

    const std::vector<Texture> diffuse = model.texturesOfKind(&material, aiTextureType_DIFFUSE, "texture_diffuse");
    ASSERT_EQ(diffuse.size(), 3u);
    EXPECT_EQ(diffuse[0].id, 10u);
    EXPECT_EQ(diffuse[1].id, 10u);
    EXPECT_EQ(diffuse[2].id, 11u);
    EXPECT_EQ(diffuse[2].path, "missing.png");

    // Met again as a specular map, the cached entry keeps the kind of its first load.
    const std::vector<Texture> specular = model.texturesOfKind(&material, aiTextureType_SPECULAR, "texture_specular");
    ASSERT_EQ(specular.size(), 1u);
    EXPECT_EQ(specular[0].id, 10u);
    EXPECT_EQ(specular[0].type, "texture_diffuse");

    // A later model from the same folder reuses both, the failed one included; a model
    // in another folder brings its own files of the same names.
    model.texturesOfKind(&material, aiTextureType_DIFFUSE, "texture_diffuse");
    model.directory = "/models/second";
    const std::vector<Texture> second = model.texturesOfKind(&material, aiTextureType_DIFFUSE, "texture_diffuse");
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(second[0].id, 12u);
    EXPECT_EQ(loads, (std::map<std::string, int>{{"/models/first|shared.png", 1},
                                                 {"/models/first|missing.png", 1},
                                                 {"/models/second|shared.png", 1},
                                                 {"/models/second|missing.png", 1}}));
    EXPECT_EQ(model.loadedTextures.size(), 4u);
    EXPECT_TRUE(model.texturesOfKind(&material, aiTextureType_HEIGHT, "texture_normal").empty());
}

TEST(ModelBuilding, FailedReadReportsAndChangesNothing) {
    TempDir folder;
    writeFile(folder.str("broken.stl"), std::string(120, 'x'));  // neither ASCII nor binary STL
    Model model;
    model.directory = "/models/previous";
    model.loadedTextures.push_back({3, "texture_diffuse", "kept.png"});
    for (const std::string& path : {folder.str("absent.stl"), folder.str("broken.stl")}) {
        testing::internal::CaptureStdout();
        model.loadModel(path);
        const std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output.rfind("ERROR::ASSIMP::", 0), 0u) << output;
        EXPECT_GT(output.size(), std::string("ERROR::ASSIMP::\n").size()) << "the reason is missing";
        EXPECT_EQ(model.directory, "/models/previous");
        EXPECT_EQ(model.loadedTextures.size(), 1u);
        EXPECT_TRUE(model.meshes.empty());
    }
}

TEST(ModelBuilding, LoadWaitsWhileThereIsNoContext) {
    Model model;
    int asked = 0;
    model.prepareContext = [&] {
        ++asked;
        return false;
    };
    testing::internal::CaptureStdout();
    model.loadModel("/no/such/model.stl");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // not read yet, so no error yet
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(model.hasPending());
}

namespace {

// What the facets of a generated STL say their normals are: all "up", each its winding's
// own, or each its own but the last, which points the other way.
enum class FacetNormals { Up, Own, OwnButLast };

glm::vec3 windingNormal(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2) {
    const glm::vec3 cross = glm::cross(p1 - p0, p2 - p0);
    return glm::length(cross) > 0.0f ? glm::normalize(cross) : glm::vec3(0.0f);
}

// A binary STL of the given triangles whose byte count can be made to lie.
std::string binaryStl(const std::vector<fixtures::Triangle>& triangles, std::uint32_t claimedCount,
                      const std::string& header = "generated", FacetNormals normals = FacetNormals::Up) {
    std::string bytes(80, '\0');
    bytes.replace(0, header.size(), header);
    bytes.append(reinterpret_cast<const char*>(&claimedCount), 4);
    for (const fixtures::Triangle& t : triangles) {
        glm::vec3 own =
            windingNormal(glm::make_vec3(t.corners[0]), glm::make_vec3(t.corners[1]), glm::make_vec3(t.corners[2]));
        if (normals == FacetNormals::OwnButLast && &t == &triangles.back()) own = -own;
        const float normal[3] = {normals == FacetNormals::Up ? 0.0f : own.x, normals == FacetNormals::Up ? 0.0f : own.y,
                                 normals == FacetNormals::Up ? 1.0f : own.z};
        bytes.append(reinterpret_cast<const char*>(normal), sizeof normal);
        bytes.append(reinterpret_cast<const char*>(t.corners), sizeof t.corners);
        bytes.append(2, '\0');
    }
    return bytes;
}

}  // namespace

// The direct reader takes only what the importer would read as binary STL, and then
// gives exactly its corners, normals and box; everything else is left to the importer.
TEST(ModelBuilding, DirectStlReaderAgreesWithTheImporter) {
    const float low[3] = {100.0f, -3.0f, 7.5f};
    const float high[3] = {130.0f, 2.0f, 9.0f};
    const std::vector<fixtures::Triangle> box = fixtures::boxTriangles(low, high);
    fixtures::Triangle degenerate{};  // all corners at the origin, as some exporters leave them
    std::vector<fixtures::Triangle> withDegenerate = box;
    withDegenerate.push_back(degenerate);
    const std::string good = binaryStl(box, 12);
    // More facets than one read takes, so that looking back for the normals of the
    // facets before the last crosses reads.
    std::vector<fixtures::Triangle> strip;
    for (int i = 0; i < 20000; ++i) {
        const float x = float(i), z = float(i % 7);
        strip.push_back({{{x, 0, z}, {x + 1, 0, 0}, {x, 1 + z, 0}}});
    }
    struct Case {
        const char* name;
        std::string content;
        bool direct;
        bool followsWinding = false;  // then the corners carry no normal
    } cases[] = {
        {"own-normals.stl", binaryStl(box, 12, "generated", FacetNormals::Own), true, true},
        {"own-normals-degenerate.stl", binaryStl(withDegenerate, 13, "generated", FacetNormals::Own), true, true},
        {"own-normals-but-the-last.stl", binaryStl(strip, 20000, "generated", FacetNormals::OwnButLast), true},
        {"strip-own-normals.stl", binaryStl(strip, 20000, "generated", FacetNormals::Own), true, true},
        {"box.stl", good, true},
        {"solid-header.stl", binaryStl(box, 12, "solid looks like text"), true},
        {"degenerate.STL", binaryStl(withDegenerate, 13), true},
        {"count-too-high.stl", binaryStl(box, 13), false},
        {"count-too-low.stl", binaryStl(box, 11), false},
        {"trailing-byte.stl", good + "x", false},
        {"no-triangles.stl", binaryStl({}, 0), false},
        {"short.stl", good.substr(0, 60), false},
        {"ascii.stl",
         "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
         "endsolid t\n",
         false},
        {"box.obj", good, false},
    };
    TempDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.str(c.name);
        writeFile(path, c.content);
        std::string refusal;
        ReadControl always;
        const std::optional<TriangleList> direct =
            hasStlExtension(path) ? readBinaryStl(path, refusal, always) : std::optional<TriangleList>();
        EXPECT_EQ(refusal, "");
        ASSERT_EQ(direct.has_value(), c.direct);
        if (!direct) continue;

        Assimp::Importer importer;
        const aiScene* scene = readScene(importer, path);
        ASSERT_NE(scene, nullptr);
        ASSERT_EQ(scene->mNumMeshes, 1u);
        const Bounds bounds = sceneBounds(*scene);
        EXPECT_EQ(direct->bounds.min, bounds.min);
        EXPECT_EQ(direct->bounds.max, bounds.max);
        const MeshGeometry imported = buildMeshGeometry(*scene->mMeshes[0], bounds.centre());
        ASSERT_EQ(direct->vertices.size(), imported.indices.size());
        EXPECT_EQ(direct->normalsFollowWinding, c.followsWinding);
        const std::vector<PackedVertex>& corners = direct->vertices;
        for (std::size_t k = 0; k < imported.indices.size(); ++k) {
            const Vertex& expected = imported.vertices[imported.indices[k]];
            ASSERT_EQ(corners[k].position, expected.position) << "corner " << k;
            const glm::vec3 unit = glm::length(expected.normal) > 0 ? glm::normalize(expected.normal) : glm::vec3(0);
            if (c.followsWinding) {
                // Lit by its plane, which is the normal's direction.
                ASSERT_EQ(corners[k].normal, 0u) << "corner " << k;
                const std::size_t first = k - k % 3;
                const glm::vec3 plane =
                    windingNormal(corners[first].position, corners[first + 1].position, corners[first + 2].position);
                if (glm::length(plane) > 0.0f) ASSERT_LT(glm::length(plane - unit), 1e-3f) << "corner " << k;
            } else {
                ASSERT_LT(glm::length(unpackNormal(corners[k].normal) - unit), 4e-3f) << "corner " << k;
            }
        }
    }
}

TEST(ModelBuilding, StlThatIsNoRegularFileIsRefusedWithTheImportersText) {
    TempDir folder;
    const std::string path = folder.str("folder.stl");
    std::filesystem::create_directories(path);
    Model model;
    testing::internal::CaptureStdout();
    model.loadModel(path);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ERROR::ASSIMP::not a regular file: " + path + "\n");
    EXPECT_EQ(model.failure, "ERROR::ASSIMP::not a regular file: " + path);
}

// A read asks between its steps whether it is still wanted; the first "no" ends it
// there, with nothing kept and nothing to say, at whatever step it comes.
TEST(ModelBuilding, ReadNoLongerWantedEndsAtTheStepThatAsks) {
    TempDir folder;
    const std::string big = folder.str("five-million.stl");
    fixtures::writeZeroStl(big, 5000000);
    const std::string obj = folder.str("two.obj");
    writeFile(obj, kTwoObjectsObj);
    // A model part of a few hundred KiB: several chunks as it unpacks.
    const std::string package = folder.str("cubes.3mf");
    std::string cubes, items;
    for (int id = 1; id <= 200; ++id) {
        cubes += fixtures::cubeObjectXml(id, float(id));
        items += "<item objectid=\"" + std::to_string(id) + "\"/>";
    }
    writeFile(package, fixtures::threeMf(fixtures::threeMfPart(cubes, items)));

    std::vector<std::string> paths{big, obj};
    if (fixtures::kDirectThreeMfReader) paths.push_back(package);  // the importer's steps are the OBJ's
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        int asks = 0;
        ReadControl counting([&] { return ++asks > 0; });
        // The whole OBJ and 3MF reads, to know their steps; the large STL is only ever stopped.
        int steps = 3;
        if (path != big) {
            const ModelReadResult whole = readModel(path, counting);
            ASSERT_FALSE(whole.stopped);
            ASSERT_EQ(path == obj ? whole.pieces.size() : whole.package->pieces.size(), path == obj ? 2u : 200u);
            steps = asks;
            ASSERT_GT(steps, 3) << "the importer's progress, each mesh, each entry and chunk of a package are steps";
        }
        for (int stopAt = 1; stopAt <= steps; ++stopAt) {
            SCOPED_TRACE(stopAt);
            asks = 0;
            ReadControl control([&] { return ++asks < stopAt; });
            const ModelReadResult read = readModel(path, control);
            EXPECT_TRUE(read.stopped);
            EXPECT_EQ(asks, stopAt) << "nothing more is read after the stop";
            EXPECT_EQ(read.path, path);
            EXPECT_EQ(read.failure, "");
            EXPECT_FALSE(read.direct.has_value());
            EXPECT_FALSE(read.package.has_value());
            EXPECT_EQ(read.scene, nullptr);
            EXPECT_TRUE(read.pieces.empty());
        }
    }
}

// Packing changes the record and drops an index list that adds nothing; what is drawn,
// corner by corner, stays the same (normals to the packed precision).
TEST(ModelBuilding, PackingForUploadDrawsTheSameCorners) {
    auto vertex = [](float x, float y, glm::vec2 uv = glm::vec2(0.0f)) {
        return Vertex{{x, y, 1.0f}, {0.0f, 0.6f * x, 0.8f}, uv};
    };
    const std::vector<Vertex> triangle = {vertex(0, 0), vertex(1, 0), vertex(0, 1)};
    const std::vector<Vertex> quad = {vertex(0, 0), vertex(1, 0), vertex(1, 1), vertex(0, 1)};
    const std::vector<Vertex> textured = {vertex(0, 0, {0, 0}), vertex(1, 0, {1, 0}), vertex(0, 1, {0, 1})};
    // A quad as the importer gives it, one vertex a corner: two pairs are the same corner.
    const std::vector<Vertex> quadCorners = {vertex(0, 0), vertex(1, 0), vertex(1, 1),
                                             vertex(0, 0), vertex(1, 1), vertex(0, 1)};
    std::vector<Vertex> texturedCorners = {vertex(0, 0, {0, 0}), vertex(1, 0, {1, 0}), vertex(1, 1, {1, 1}),
                                           vertex(0, 0, {0, 0}), vertex(1, 1, {1, 1}), vertex(0, 1, {0, 1})};
    // The same places with another texture coordinate or normal are other corners.
    std::vector<Vertex> seams = quadCorners;
    seams[3].texCoords = {0.5f, 0.5f};
    seams[4].normal = {0.0f, 0.0f, 1.0f};
    // A grid of 64 x 64 quads, one vertex a corner: 65 x 65 distinct corners, enough to
    // grow the lookup table several times.
    auto grid = [&](float uvScale) {
        std::vector<Vertex> corners;
        for (int row = 0; row < 64; ++row) {
            for (int col = 0; col < 64; ++col) {
                const float x = float(col), y = float(row);
                for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}})
                    corners.push_back(vertex(x + dx, y + dy, glm::vec2(x + dx, y + dy) * uvScale));
            }
        }
        return corners;
    };
    // The same grid with the flat normals the reader makes when a file brings none: each
    // face's corners take that face's own, so no corner repeats.
    auto faceGrid = [&](float uvScale) {
        std::vector<Vertex> corners = grid(uvScale);
        for (std::size_t k = 0; k < corners.size(); ++k)
            corners[k].normal = glm::vec3(0.0f, float(k / 3) * 1e-4f, 1.0f);
        return corners;
    };
    std::vector<unsigned int> gridIndices(64 * 64 * 6);
    for (std::size_t i = 0; i < gridIndices.size(); ++i) gridIndices[i] = unsigned(i);
    struct Case {
        const char* name;
        std::vector<Vertex> vertices;
        std::vector<unsigned int> indices;
        bool hasTexCoords;
        bool packed;
        bool keepsIndices;
        std::size_t keptVertices;
        bool normalsRecalculated = false;  // and then lit face by face, without them
    } cases[] = {
        {"a grid's corners", grid(0.0f), gridIndices, false, true, true, 65 * 65},
        {"a textured grid's corners", grid(1.0f / 64.0f), gridIndices, true, false, true, 65 * 65},
        {"one vertex a corner", triangle, {0, 1, 2}, false, true, false, 3},
        {"shared corners", quad, {0, 1, 2, 0, 2, 3}, false, true, true, 4},
        {"corners out of order", triangle, {0, 2, 1}, false, true, true, 3},
        {"fewer indices than vertices", quad, {0, 1, 2}, false, true, true, 4},
        {"texture coordinates", textured, {0, 1, 2}, true, false, false, 3},
        {"lines only", triangle, {}, false, false, false, 0},
        {"equal corners are one vertex", quadCorners, {0, 1, 2, 3, 4, 5}, false, true, true, 4},
        {"equal textured corners are one vertex", texturedCorners, {0, 1, 2, 3, 4, 5}, true, false, true, 4},
        {"a seam keeps its corners apart", seams, {0, 1, 2, 3, 4, 5}, true, false, false, 6},
        {"recalculated normals give way to shared corners", faceGrid(0.0f), gridIndices, false, true, true, 65 * 65,
         true},
        {"a textured mesh keeps its recalculated normals", faceGrid(1.0f / 64.0f), gridIndices, true, false, false,
         64 * 64 * 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeshGeometry geometry;
        geometry.vertices = c.vertices;
        geometry.indices = c.indices;
        geometry.hasTexCoords = c.hasTexCoords;
        geometry.normalsRecalculated = c.normalsRecalculated;
        packForUpload(geometry);
        const bool fromSurface = c.normalsRecalculated && !c.hasTexCoords;
        EXPECT_EQ(geometry.facesFromSurface, fromSurface);
        EXPECT_EQ(!geometry.packed.empty(), c.packed);
        EXPECT_EQ(!geometry.indices.empty(), c.keepsIndices);
        if (c.indices.empty()) {
            EXPECT_TRUE(geometry.vertices.empty() && geometry.packed.empty()) << "nothing is left to draw";
            continue;
        }
        EXPECT_EQ(geometry.vertices.empty(), c.packed) << "one list, not both";
        std::vector<Vertex> drawn;
        const std::size_t count = c.packed ? geometry.packed.size() : geometry.vertices.size();
        EXPECT_EQ(count, c.keptVertices);
        for (std::size_t k = 0; k < (geometry.indices.empty() ? count : geometry.indices.size()); ++k) {
            const std::size_t at = geometry.indices.empty() ? k : geometry.indices[k];
            drawn.push_back(c.packed
                                ? Vertex{geometry.packed[at].position, unpackNormal(geometry.packed[at].normal), {}}
                                : geometry.vertices[at]);
        }
        ASSERT_EQ(drawn.size(), c.indices.size());
        for (std::size_t k = 0; k < drawn.size(); ++k) {
            const Vertex& expected = c.vertices[c.indices[k]];
            EXPECT_EQ(drawn[k].position, expected.position) << "corner " << k;
            const glm::vec3 normal = fromSurface ? glm::vec3(0.0f)
                                     : c.packed  ? glm::normalize(expected.normal)
                                                 : expected.normal;
            EXPECT_LT(glm::length(drawn[k].normal - normal), 4e-3f) << "corner " << k;
            EXPECT_EQ(drawn[k].texCoords, expected.texCoords) << "corner " << k;
        }
    }
}
