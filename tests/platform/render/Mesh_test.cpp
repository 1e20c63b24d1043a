/*
 * Checks the built-in primitive shapes, the rules a mesh keeps when its lists change, and how
 * meshes, materials and lights are named in scene documents. The shapes are run through one table
 * that compares size, normals, texture coordinates, winding and enclosed volume. The mesh test
 * follows one object through refused and accepted changes, using its version number to tell
 * whether anything changed. The last test also follows a renderer in and out of the list of
 * enabled ones.
 */
#include <cmath>
#include <numbers>

#include <gmock/gmock.h>
#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "platform/render/Mesh.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using MeshTest = testing::EngineTest;

// The volume a closed mesh encloses, positive when every triangle faces out (the sum of the
// signed tetrahedra from the origin).
float EnclosedVolume(const Mesh& mesh) {
  const auto& v = mesh.vertices();
  const auto& t = mesh.triangles();
  float volume = 0.0f;
  // Each product is six times the signed volume of the tetrahedron between the origin and the
  // triangle, hence the division by 6 at the end. The condition i + 2 < size also copes with an
  // empty list, for which the sum stays 0.
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) volume += glm::dot(v[t[i]], glm::cross(v[t[i + 1]], v[t[i + 2]]));
  return volume / 6.0f;
}

struct PrimitiveCase {
  PrimitiveType type;
  // Half sizes measured from the centre: the cylinder is 1 wide and 2 high, the plane 10 x 10.
  glm::vec3 extents;
  float volume;  // 0: an open surface
};

constexpr float kPi = std::numbers::pi_v<float>;
const PrimitiveCase kPrimitives[] = {
    {PrimitiveType::Cube, {0.5f, 0.5f, 0.5f}, 1.0f},
    {PrimitiveType::Sphere, {0.5f, 0.5f, 0.5f}, kPi / 6.0f},
    {PrimitiveType::Cylinder, {0.5f, 1.0f, 0.5f}, kPi * 0.25f * 2.0f},
    {PrimitiveType::Plane, {5.0f, 0.0f, 5.0f}, 0.0f},
    {PrimitiveType::Quad, {0.5f, 0.5f, 0.0f}, 0.0f},
};

TEST_F(MeshTest, PrimitivesHaveTheirSizeUnitNormalsAndTrianglesFacingTheirNormals) {
  for (const auto& c : kPrimitives) {
    Mesh* mesh = Primitives::CreateMesh(c.type);
    const std::string name(Primitives::Name(c.type));
    EXPECT_EQ(mesh->name(), name);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(mesh->bounds().extents[axis], c.extents[axis], 1e-4f) << name << " axis " << axis;
      EXPECT_NEAR(mesh->bounds().center[axis], 0.0f, 1e-4f) << name << " axis " << axis;
    }
    // These sizes must match before the loop below, which uses vertex indices to read the normals.
    ASSERT_EQ(mesh->normals().size(), mesh->vertexCount()) << name;
    ASSERT_EQ(mesh->uv().size(), mesh->vertexCount()) << name;
    ASSERT_FALSE(mesh->triangles().empty()) << name;
    for (const auto& n : mesh->normals()) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f) << name;
    for (const auto& uv : mesh->uv()) {
      EXPECT_THAT(uv.x, ::testing::AllOf(::testing::Ge(0.0f), ::testing::Le(1.0f))) << name;
      EXPECT_THAT(uv.y, ::testing::AllOf(::testing::Ge(0.0f), ::testing::Le(1.0f))) << name;
    }
    const auto& v = mesh->vertices();
    const auto& t = mesh->triangles();
    int facing_away = 0;
    for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
      const glm::vec3 face = glm::cross(v[t[i + 1]] - v[t[i]], v[t[i + 2]] - v[t[i]]);
      // The sum of the three corner normals stands for the triangle's direction, which also suits
      // smooth shapes whose corners have different normals.
      const glm::vec3 normals = mesh->normals()[t[i]] + mesh->normals()[t[i + 1]] + mesh->normals()[t[i + 2]];
      // Zero counts as a fault too, so a triangle without area, whose cross product is zero, is
      // caught.
      if (glm::dot(face, normals) <= 0.0f) ++facing_away;
    }
    EXPECT_EQ(facing_away, 0) << name << ": triangles wound against their normals";
    // Flat facets enclose a little less than the round shape they stand for, so 3 percent is
    // allowed. Open surfaces have no volume to compare.
    if (c.volume > 0.0f) EXPECT_NEAR(EnclosedVolume(*mesh), c.volume, c.volume * 0.03f) << name;
  }
  // The quad faces a camera that looks along +Z; the plane faces up.
  EXPECT_EQ(Primitives::CreateMesh(PrimitiveType::Quad)->normals()[0], glm::vec3(0, 0, -1));
  EXPECT_EQ(Primitives::CreateMesh(PrimitiveType::Plane)->normals()[0], glm::vec3(0, 1, 0));
}

TEST_F(MeshTest, TrianglesNeverIndexPastTheVertices) {
  Mesh* mesh = Object::New<Mesh>();
  mesh->SetName("tri");
  mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  ASSERT_TRUE(mesh->SetTriangles({0, 2, 1, 1, 2, 3}));
  // Kept to show that refused changes leave the version alone and an accepted one moves it.
  const auto version = mesh->version();

  // With four vertices the valid indices are 0 to 3, so 4 is the first one out of range.
  EXPECT_FALSE(mesh->SetTriangles({0, 1, 4}));
  EXPECT_TRUE(Logged(LogType::Error, "Mesh 'tri': triangle index 4 is outside the 4 vertices"));
  EXPECT_FALSE(mesh->SetTriangles({0, 1}));
  EXPECT_TRUE(Logged(LogType::Error, "not a multiple of 3"));
  // One normal for four vertices is refused.
  EXPECT_FALSE(mesh->SetNormals({{0, 0, 1}}));
  EXPECT_THAT(mesh->triangles(), ::testing::ElementsAre(0, 2, 1, 1, 2, 3)) << "a refused list changes nothing";
  EXPECT_EQ(mesh->version(), version);

  // Taking away vertex 3 makes the triangle 1, 2, 3 invalid while 0, 2, 1 stays. The bounds follow
  // without a separate call, as the maximum y of 2 shows.
  mesh->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 2, 0}});
  EXPECT_THAT(mesh->triangles(), ::testing::ElementsAre(0, 2, 1)) << "the triangle naming vertex 3 is dropped";
  EXPECT_NE(mesh->version(), version);
  EXPECT_EQ(mesh->bounds().max(), glm::vec3(1, 2, 0));

  mesh->RecalculateNormals();
  ASSERT_EQ(mesh->normals().size(), 3u);
  // cross((0,2,0), (1,0,0)) points along -Z.
  EXPECT_EQ(mesh->normals()[0], glm::vec3(0, 0, -1));
}

TEST_F(MeshTest, DocumentsNameThePrimitivesAndMaterials) {
  std::vector<GameObject*> roots;
  std::string error;
  ASSERT_TRUE(SceneDocument::BuildScene(R"({"objects": [{"name": "Box", "components": [
      {"type": "MeshFilter", "fields": {"mesh": {"asset": "Primitives/Cube"}}},
      {"type": "MeshRenderer", "fields": {"material": {"asset": "Materials/Sand"}}}]},
      {"name": "Sun", "components": [{"type": "Light", "fields": {"type": 1, "color": "#FF8000FF", "intensity": 0.5}}]}]})",
                                        "box.json", roots, error))
      << error;
  ASSERT_EQ(roots.size(), 2u);
  auto* filter = roots[0]->GetComponent<MeshFilter>();
  ASSERT_NE(filter->mesh(), nullptr);
  EXPECT_EQ(filter->mesh(), Primitives::SharedMesh(PrimitiveType::Cube)) << "the shared mesh, not a copy";
  auto* renderer = roots[0]->GetComponent<MeshRenderer>();
  ASSERT_NE(renderer->material(), nullptr);
  EXPECT_NEAR(renderer->material()->color().r, 0.93f, 1e-4f);
  auto* light = roots[1]->GetComponent<Light>();
  // The document gives the light type as a number, and 1 stands for Directional.
  EXPECT_EQ(light->type(), LightType::Directional);
  EXPECT_FLOAT_EQ(light->intensity(), 0.5f);
  Object::DestroyImmediate(roots[0]);
  Object::DestroyImmediate(roots[1]);

  GameObject* sphere = Primitives::CreatePrimitive(PrimitiveType::Sphere);
  EXPECT_EQ(sphere->name(), "Sphere");
  EXPECT_EQ(sphere->GetComponent<MeshFilter>()->mesh(), Primitives::SharedMesh(PrimitiveType::Sphere));
  auto* drawn = sphere->GetComponent<MeshRenderer>();
  ASSERT_NE(drawn, nullptr);
  EXPECT_THAT(MeshRenderer::enabledRenderers(), ::testing::Contains(drawn));
  sphere->SetActive(false);
  EXPECT_THAT(MeshRenderer::enabledRenderers(), ::testing::Not(::testing::Contains(drawn)));
  // Switched on again so that the destruction, and not the earlier deactivation, is what takes the
  // renderer off the list.
  sphere->SetActive(true);
  Object::DestroyImmediate(sphere);
  // The object is destroyed by now, so drawn serves only as an address to look for and must not be
  // dereferenced.
  EXPECT_THAT(MeshRenderer::enabledRenderers(), ::testing::Not(::testing::Contains(drawn)));
}

}  // namespace
}  // namespace sandtray
