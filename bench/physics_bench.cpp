// Ray casts against a 1025 × 1025 terrain collider and height-window writes, beside Bullet's own
// rayTest and update on the same height field.
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "platform/physics/Physics.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainData.h"

namespace sandtray {
namespace {

// Samples per side, which makes 1,024 cells per side.
constexpr int kResolution = 1025;
constexpr int kRays = 1000;
// Ample for every ray: the most slanted one travels about 760 units from its start at 700 down to
// height 0.
constexpr float kReach = 3000.0f;
const glm::vec3 kSize{1000.0f, 600.0f, 1000.0f};

// Rolling hills, normalised.
std::vector<float> Hills(float phase) {
  // Row after row, 1,050,625 values. They stay within 0.05 to 0.45, so at a size of 600 the hills
  // lie between 30 and 270, well below the ray origins.
  std::vector<float> heights(static_cast<std::size_t>(kResolution) * kResolution);
  for (int r = 0; r < kResolution; ++r)
    for (int c = 0; c < kResolution; ++c)
      heights[static_cast<std::size_t>(r) * kResolution + c] =
          0.25f + 0.2f * std::sin(c * 0.02f + phase) * std::cos(r * 0.015f - phase);
  return heights;
}

struct Ray {
  glm::vec3 origin, direction;
};

// The same rays for both sides: from above the terrain, slanted so that each comes down on it.
std::vector<Ray> Rays() {
  // The fixed seed gives both benchmarks the same sequence of rays.
  std::mt19937 random(42);
  // A ray falling from 700 to the lowest possible ground at 30 drifts at most 670 * 0.3 = 201
  // units along each axis, about the 200 left as margin around the starting square.
  std::uniform_real_distribution<float> across(200.0f, 800.0f), slant(-0.3f, 0.3f);
  std::vector<Ray> rays;
  for (int i = 0; i < kRays; ++i)
    rays.push_back({{across(random), 700.0f, across(random)}, glm::normalize(glm::vec3(slant(random), -1.0f, slant(random)))});
  return rays;
}

void BM_Terrain_1000Raycasts_Physics(benchmark::State& state) {
  // Declared first, so the engine is running before any object is made and stops after the other
  // locals are gone.
  bench::BenchEngine engine;
  auto* data = Object::New<TerrainData>();
  data->SetHeightmapResolution(kResolution);
  data->SetSize(kSize);
  const auto hills = Hills(0.0f);
  data->SetHeights(0, 0, kResolution, kResolution, hills);
  Terrain::CreateTerrainGameObject(data);
  const auto rays = Rays();
  int hits = 0;
  for (auto _ : state) {
    // Reset on every pass, so that the check and the counter below see the hits of one pass and
    // not a running total.
    hits = 0;
    for (const Ray& ray : rays) {
      RaycastHit hit;
      hits += Physics::Raycast(ray.origin, ray.direction, hit, kReach);
      benchmark::DoNotOptimize(hit.point);
    }
  }
  // Fewer than 900 hits of 1,000 would mean that mostly misses were timed, which says little about
  // the cost of hitting the terrain.
  if (hits < kRays * 9 / 10) state.SkipWithError("most rays missed the terrain");
  state.counters["hits"] = hits;
}
BENCHMARK(BM_Terrain_1000Raycasts_Physics);

// Bullet alone: a collision world holding the same height field (the same shape class, accelerator
// and scaling), closest-hit rayTest.
struct BulletTerrain {
  // Member order matters: the world points to the three members above it, and the shape reads the
  // samples in `heights` without copying them, so each must be built before its user and destroyed
  // after it.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
  std::vector<float> heights;
  btHeightfieldTerrainShape shape;
  btCollisionObject object;

  // The samples span 0 to 1, axis 1 (y) is up and the quad edges are not flipped.
  explicit BulletTerrain(std::vector<float> h)
      : heights(std::move(h)), shape(kResolution, kResolution, heights.data(), 0.0f, 1.0f, 1, false) {
    // Stores height bounds for chunks of 16 x 16 cells, which lets a ray pass over chunks it
    // cannot touch.
    shape.buildAccelerator(16);
    // Cells become 1000 / 1024 = 0.9765625 units wide, and a sample of 0.25 becomes a height of
    // 150.
    shape.setLocalScaling(btVector3(kSize.x / (kResolution - 1), kSize.y, kSize.z / (kResolution - 1)));
    object.setCollisionShape(&shape);
    // Bullet centres a height field on its own origin, so moving it by half its size puts its
    // corner at zero. A sample of 0.25 lies at (0.25 - 0.5) * 600 = -150 locally and at 150 in the
    // world.
    object.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(kSize.x / 2, kSize.y / 2, kSize.z / 2)));
    world.addCollisionObject(&object);
    world.updateAabbs();
  }
  // `object` is destroyed before `world`, whose destructor still visits the objects it holds, so
  // it has to be taken out first.
  ~BulletTerrain() { world.removeCollisionObject(&object); }
};

void BM_Terrain_1000Raycasts_BulletRayTest(benchmark::State& state) {
  BulletTerrain terrain(Hills(0.0f));
  const auto rays = Rays();
  int hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const Ray& ray : rays) {
      const btVector3 from(ray.origin.x, ray.origin.y, ray.origin.z);
      // rayTest takes end points. The direction has length 1, so this end lies kReach away, the
      // same limit the other side passes as a distance.
      const glm::vec3 end = ray.origin + ray.direction * kReach;
      const btVector3 to(end.x, end.y, end.z);
      // A new callback for each ray, since it remembers the closest hit so far and would turn down
      // farther hits of later rays.
      btCollisionWorld::ClosestRayResultCallback callback(from, to);
      terrain.world.rayTest(from, to, callback);
      hits += callback.hasHit();
      benchmark::DoNotOptimize(callback.m_hitPointWorld);
    }
  }
  if (hits < kRays * 9 / 10) state.SkipWithError("most rays missed the terrain");
  state.counters["hits"] = hits;
}
BENCHMARK(BM_Terrain_1000Raycasts_BulletRayTest);

void BM_Terrain_WriteWholeMapAndSync(benchmark::State& state) {
  bench::BenchEngine engine;
  auto* data = Object::New<TerrainData>();
  data->SetHeightmapResolution(kResolution);
  data->SetSize(kSize);
  Terrain::CreateTerrainGameObject(data);
  // Two different maps, written in turn, so that each write really changes the heights.
  const std::vector<float> maps[2] = {Hills(0.0f), Hills(1.0f)};
  int which = 0;
  for (auto _ : state) {
    data->SetHeights(0, 0, kResolution, kResolution, maps[which]);  // the collider follows at once
    which ^= 1;
    benchmark::ClobberMemory();
  }
  // A ray straight down at the middle of the map shows that the collider is still there after the
  // writes.
  if (!Physics::Raycast({500, 700, 500}, {0, -1, 0})) state.SkipWithError("the collider lost the terrain");
}
BENCHMARK(BM_Terrain_WriteWholeMapAndSync);

void BM_Terrain_MemcpyAndBulletUpdate(benchmark::State& state) {
  BulletTerrain terrain(Hills(0.0f));
  const std::vector<float> maps[2] = {Hills(0.0f), Hills(1.0f)};
  int which = 0;
  for (auto _ : state) {
    // Copied into the existing buffer because the shape keeps a pointer to it; replacing the
    // vector's storage would leave that pointer dangling.
    std::memcpy(terrain.heights.data(), maps[which].data(), maps[which].size() * sizeof(float));
    // The chunk bounds come from the old samples and would make rays skip ground that has since
    // risen or sunk.
    terrain.shape.buildAccelerator(16);
    which ^= 1;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Terrain_MemcpyAndBulletUpdate);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  // The benchmark names are plain strings, so renaming a function above means changing its name
  // here too.
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          {"1,000 ray casts against a 1025 × 1025 terrain collider (`Physics.Raycast`)",
           "BM_Terrain_1000Raycasts_Physics", "BM_Terrain_1000Raycasts_BulletRayTest", 1.5,
           "Bullet's `rayTest` (closest hit) on the same height field in a bare collision world"},
          {"writing a 1025 × 1025 height window and syncing the collider (`TerrainData.SetHeights`)",
           "BM_Terrain_WriteWholeMapAndSync", "BM_Terrain_MemcpyAndBulletUpdate", 2.0,
           "`memcpy` of the heights plus Bullet's own update (`buildAccelerator`) of the height field"},
      });
}
