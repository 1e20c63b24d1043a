#include <limits>
#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/physics/CharacterController.h"
#include "platform/physics/Physics.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainCollider.h"
#include "platform/terrain/TerrainLayer.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

class TerrainColliderTest : public testing::EngineTest {
 protected:
  void Configure(EngineSettings& settings) override {
    settings.clock = std::make_unique<SimulatedClock>(0.02);
    settings.fixed_delta_time = 0.02f;
  }
  // A terrain of `resolution` samples over 64 × 10 × 64 world units with its corner at `corner`.
  TerrainData* MakeData(int resolution) {
    auto* data = Object::New<TerrainData>();
    data->SetHeightmapResolution(resolution);
    data->SetSize({64, 10, 64});
    return data;
  }
  // Where a ray low over the terrain first meets it (its chunk bounds decide what it skips), or
  // (-1, -1, -1).
  static glm::vec3 Skim(const glm::vec3& origin, int mask) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, {1.0f, -0.15f, 0.6f}, hit, Physics::kInfinity, mask)) return glm::vec3(-1.0f);
    return hit.point;
  }
  static float HeightUnder(float x, float z, int mask = Physics::kDefaultRaycastLayers) {
    RaycastHit hit;
    if (!Physics::Raycast({x, 100, z}, {0, -1, 0}, hit, Physics::kInfinity, mask)) return -1.0f;
    return hit.point.y;
  }
};

TEST_F(TerrainColliderTest, RaysMeetTheHeightMapAtTheTerrainsPlace) {
  TerrainData* data = MakeData(65);  // a sample every metre
  GameObject* terrain = Terrain::CreateTerrainGameObject(data);
  terrain->transform()->SetPosition({100, 5, 200});
  EXPECT_EQ(Terrain::activeTerrain(), terrain->GetComponent<Terrain>());
  EXPECT_FLOAT_EQ(HeightUnder(110, 210), 5.0f);
  EXPECT_FLOAT_EQ(HeightUnder(99, 210), -1.0f);   // beside it
  EXPECT_FLOAT_EQ(HeightUnder(164.5f, 210), -1.0f);
  // A plateau of 0.5 (5 m) over columns 10 … 20, rows 30 … 40.
  data->SetHeights(10, 30, 11, 11, std::vector<float>(121, 0.5f));
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({115, 100, 235}, {0, -1, 0}, hit));
  EXPECT_NEAR(hit.point.y, 10.0f, 1e-4f);
  EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
  EXPECT_EQ(hit.collider->GetType().name, "TerrainCollider");
  EXPECT_EQ(hit.transform.get(), terrain->transform());
  EXPECT_NEAR(terrain->GetComponent<Terrain>()->SampleHeight({115, 0, 235}), 5.0f, 1e-4f);
  // A sideways ray meets the plateau's slope.
  ASSERT_TRUE(Physics::Raycast({100, 7.5f, 235}, {1, 0, 0}, hit));
  EXPECT_NEAR(hit.point.x, 109.5f, 1e-3f);
  EXPECT_LT(hit.normal.x, -0.5f);
}

TEST_F(TerrainColliderTest, EditedWindowsMatchAFreshColliderEverywhere) {
  // Windows land on chunk borders, map edges and single samples; a collider built after the
  // edits must agree with the one that followed them.
  TerrainData* data = MakeData(129);
  GameObject* followed = Terrain::CreateTerrainGameObject(data);
  followed->SetLayer(8);
  std::mt19937 random(7);
  std::uniform_int_distribution<int> corner(0, 128), extent(1, 20);
  std::uniform_real_distribution<float> level(0.0f, 1.0f);
  for (int edit = 0; edit < 40; ++edit) {
    const int x = corner(random), y = corner(random);
    const int w = std::min(extent(random), 129 - x), h = std::min(extent(random), 129 - y);
    data->SetHeights(x, y, w, h, std::vector<float>(static_cast<std::size_t>(w) * h, level(random)));
  }
  data->SetHeights(128, 0, 1, 129, std::vector<float>(129, 0.9f));  // the last column
  data->SetHeights(16, 16, 1, 1, std::vector<float>{1.0f});         // a chunk corner
  auto* fresh = GameObject::Create("Fresh");
  fresh->SetLayer(9);
  fresh->AddComponent<TerrainCollider>()->SetTerrainData(data);
  int hits = 0;
  for (float x = 0.25f; x < 64.0f; x += 1.5f) {
    for (float z = 0.25f; z < 64.0f; z += 1.5f) {
      ASSERT_NEAR(HeightUnder(x, z, 1 << 8), HeightUnder(x, z, 1 << 9), 1e-4f) << x << "," << z;
      for (float y : {2.0f, 6.0f, 9.5f}) {
        const glm::vec3 a = Skim({x, y, z}, 1 << 8), b = Skim({x, y, z}, 1 << 9);
        ASSERT_LT(glm::length(a - b), 1e-3f) << x << "," << y << "," << z;
        hits += a.x >= 0.0f;
      }
    }
  }
  EXPECT_GT(hits, 100);
}

TEST_F(TerrainColliderTest, DelayedWritesReachTheColliderAtSync) {
  TerrainData* data = MakeData(65);
  Terrain::CreateTerrainGameObject(data);
  for (int i = 0; i < 4; ++i) data->SetHeightsDelayLOD(8 * i, 8, 4, 4, std::vector<float>(16, 0.3f));
  data->SyncHeightmap();
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(HeightUnder(8.0f * i + 1.5f, 9.5f), 3.0f, 1e-4f) << i;
}

TEST_F(TerrainColliderTest, NewResolutionOrSizeRebuildsAndDestroyedDataRemovesTheShape) {
  TerrainData* data = MakeData(65);
  data->SetHeights(0, 0, 65, 65, std::vector<float>(65 * 65, 0.5f));
  GameObject* terrain = Terrain::CreateTerrainGameObject(data);
  EXPECT_NEAR(HeightUnder(60, 60), 5.0f, 1e-4f);
  data->SetSize({128, 20, 128});
  EXPECT_NEAR(HeightUnder(120, 120), 10.0f, 1e-4f);
  data->SetHeightmapResolution(257);  // flat again
  EXPECT_NEAR(HeightUnder(120, 120), 0.0f, 1e-4f);
  Object::DestroyImmediate(data);
  EXPECT_FLOAT_EQ(HeightUnder(60, 60), -1.0f);
  RunFrames(2);
  EXPECT_EQ(terrain->GetComponent<Terrain>()->SampleHeight({1, 1, 1}), 0.0f);
}

TEST_F(TerrainColliderTest, BodiesLandOnTheTerrainAndControllersWalkIt) {
  TerrainData* data = MakeData(65);
  // A slope rising 10 m across the 64 m terrain toward +x (about 9 degrees).
  std::vector<float> slope(65 * 65);
  for (int r = 0; r < 65; ++r)
    for (int c = 0; c < 65; ++c) slope[r * 65 + c] = c / 64.0f;
  data->SetHeights(0, 0, 65, 65, slope);
  Terrain::CreateTerrainGameObject(data);
  auto* ball = GameObject::Create("Ball");
  ball->transform()->SetPosition({32, 20, 32});
  ball->AddComponent<SphereCollider>();
  ball->AddComponent<Rigidbody>()->SetFreezeRotation(true);
  auto* walker = GameObject::Create("Walker");
  walker->transform()->SetPosition({10, 5, 10});
  auto* controller = walker->AddComponent<CharacterController>();
  RunFrames(100);
  // The ball came down on the slope (it may roll; it stays on the surface).
  const glm::vec3 at = ball->transform()->position();
  EXPECT_NEAR(at.y - 0.5f / std::cos(std::atan(10.0f / 64.0f)), at.x * 10.0f / 64.0f, 0.1f);
  controller->Move({0, -10, 0});
  EXPECT_TRUE(controller->isGrounded());
  for (int i = 0; i < 20; ++i) controller->Move({1, -0.2f, 0});  // uphill
  const glm::vec3 feet = walker->transform()->position() - glm::vec3(0, 1, 0);
  EXPECT_GT(feet.x, 29.0f);  // a little of each step goes up the slope
  EXPECT_LE(feet.x, 30.0f);
  EXPECT_NEAR(feet.y, feet.x * 10.0f / 64.0f, 0.25f);
  EXPECT_TRUE(controller->isGrounded());
}

// Whole maps taken from fills (a load) move the height map to new storage and keep the one they
// replace as the spare the next fill fills: the collider must follow each move, a load after a
// load must give its own values, and a fill refused after them must leave the maps and the
// collider as they were.
TEST_F(TerrainColliderTest, RaysFollowWholeMapsTakenFromFillsAndARefusedFillChangesNothing) {
  TerrainData* data = MakeData(65);  // a sample every metre
  data->SetAlphamapResolution(16);
  data->SetTerrainLayers({Ref<TerrainLayer>(Object::New<TerrainLayer>()), Ref<TerrainLayer>(Object::New<TerrainLayer>())});
  Terrain::CreateTerrainGameObject(data);
  // Blocks of 8 × 8 samples alternating between `level` and `level` + 0.3, so that every chunk's
  // bounds change from one map to the next; the value at `bad` is NaN.
  const auto load = [&](TerrainMapFill::Map map, float level, std::size_t bad = std::numeric_limits<std::size_t>::max()) {
    TerrainMapFill fill(*data, map);
    while (!fill.complete()) {
      const std::span<float> room = fill.Room();
      for (std::size_t k = 0; k < room.size(); ++k) {
        const std::size_t i = fill.filled() + k;
        const bool high = map == TerrainMapFill::Map::Heights && (i % 65 / 8 + i / 65 / 8) % 2 == 1;
        room[k] = i == bad ? std::numeric_limits<float>::quiet_NaN() : level + (high ? 0.3f : 0.0f);
      }
      if (!fill.Accept(room.size())) return false;
    }
    if (map == TerrainMapFill::Map::Heights)
      data->AdoptHeights(std::move(fill));
    else
      data->AdoptAlphamaps(std::move(fill));
    return true;
  };
  const auto expect_rays_meet_the_map = [&](const char* when) {
    for (int z = 0; z < 65; z += 3)
      for (int x = 0; x < 65; x += 5) ASSERT_NEAR(HeightUnder(x, z), data->GetHeight(x, z), 1e-4f) << when << " " << x << "," << z;
  };

  const float* built_on = data->heights().data();
  ASSERT_TRUE(load(TerrainMapFill::Map::Heights, 0.2f));
  ASSERT_TRUE(load(TerrainMapFill::Map::Alphamaps, 0.25f));
  EXPECT_NE(data->heights().data(), built_on);  // the map moved; the collider must not read the old one
  EXPECT_NEAR(data->GetHeight(8, 0), 5.0f, 1e-5f);
  expect_rays_meet_the_map("first load");

  const float* first = data->heights().data();
  const float* first_weights = data->alphamaps().data();
  ASSERT_TRUE(load(TerrainMapFill::Map::Heights, 0.6f));
  ASSERT_TRUE(load(TerrainMapFill::Map::Alphamaps, 0.75f));
  EXPECT_EQ(data->heights().data(), built_on);  // the second load filled the spare, not a new buffer
  EXPECT_NEAR(data->GetHeight(0, 0), 6.0f, 1e-5f);
  EXPECT_NEAR(data->GetHeight(8, 0), 9.0f, 1e-5f);
  EXPECT_EQ(data->alphamaps(), std::vector<float>(16 * 16 * 2, 0.75f));
  expect_rays_meet_the_map("second load");

  // Refused fills write into the spare (the first load's maps) and stop; the live maps stay.
  const std::vector<float> heights = data->heights(), weights = data->alphamaps();
  const float* live = data->heights().data();
  EXPECT_FALSE(load(TerrainMapFill::Map::Heights, 0.1f, 65 * 65 - 1));
  EXPECT_FALSE(load(TerrainMapFill::Map::Alphamaps, 0.1f, 300));
  EXPECT_EQ(data->heights().data(), live);
  EXPECT_EQ(data->heights(), heights);
  EXPECT_EQ(data->alphamaps(), weights);
  expect_rays_meet_the_map("refused load");

  // The refused fills gave the spare back: the next load fills it.
  ASSERT_TRUE(load(TerrainMapFill::Map::Heights, 0.4f));
  ASSERT_TRUE(load(TerrainMapFill::Map::Alphamaps, 0.5f));
  EXPECT_EQ(data->heights().data(), first);
  EXPECT_EQ(data->alphamaps().data(), first_weights);
  EXPECT_NEAR(data->GetHeight(8, 0), 7.0f, 1e-5f);
  EXPECT_EQ(data->alphamaps(), std::vector<float>(16 * 16 * 2, 0.5f));
  expect_rays_meet_the_map("load after the refused one");
}

}  // namespace
}  // namespace sandtray
