// Scene-to-mesh conversion and texture bookkeeping; none of these needs a GL context.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <map>

#include "tests/ModelFixtures.h"
#include "tests/TestSupport.h"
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
        EXPECT_EQ(v.boneIds, glm::ivec4(0));
        EXPECT_EQ(v.weights, glm::vec4(0.0f));
        // Texture rows are flipped by the reader: the bottom edge (y = -1) gets v = 1.
        if (v.position.y < lowest) lowest = v.position.y;
        if (v.position.y == -1.0f) EXPECT_FLOAT_EQ(v.texCoords.y, 1.0f);
    }
    EXPECT_EQ(lowest, -1.0f);
}

TEST(ModelBuilding, DegenerateFacesLeaveTheirNormalsAlone) {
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

    EXPECT_EQ(geometry.indices, (std::vector<unsigned>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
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

TEST(ModelBuilding, ModelFolderEndsAtTheLastSeparatorOfEitherKind) {
    const std::pair<std::string, std::string> cases[] = {
        {"/home/me/prints/boat.stl", "/home/me/prints"},
        {"\\\\?\\D:\\Prints\\Boat\\boat.obj", "\\\\?\\D:\\Prints\\Boat"},
        {"D:\\Prints/sub\\boat.obj", "D:\\Prints/sub"},
        {"D:/Prints\\sub/boat.obj", "D:/Prints\\sub"},
        {"boat.stl", ""},
    };
    for (const auto& [path, folder] : cases) EXPECT_EQ(modelFolder(path), folder) << path;
}

TEST(ModelBuilding, TextureNamesAreJoinedWithThePlatformSeparator) {
    struct Case {
        std::string folder, name, expected;
    };
    const Case cases[] = {
        {"/models/boat", "wood.png", "/models/boat/wood.png"},
        {"/models/boat", "maps\\wood.png", "/models/boat/maps/wood.png"},
        {"/models/boat", "maps/wood.png", "/models/boat/maps/wood.png"},
        {"", "wood.png", "wood.png"},
    };
    for (const Case& c : cases) EXPECT_EQ(joinTexturePath(c.folder, c.name), c.expected) << c.name;
}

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
