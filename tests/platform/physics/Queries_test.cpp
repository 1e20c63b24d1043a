/*
 * Checks ray queries against each collider shape, the motion of free bodies, and how a character
 * controller moves over ground, walls, ramps and triggers. Expected values are worked out from the
 * geometry the tests place, so changing a size or position means changing the numbers checked
 * after it. Ray tests query right after building or altering objects, without running a frame.
 * Controllers move inside Move itself, and frames are run just where trigger messages have to be
 * delivered.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Physics.h"
#include "tests/platform/physics/PhysicsTest.h"

namespace sandtray {
namespace {

class QueriesTest : public testing::PhysicsTest {};

// Each component is checked on its own with the same tolerance, so one failure still shows the
// others. The label tells which shape or case failed.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

TEST_F(QueriesTest, RaysHitEachPrimitiveAtItsSurface) {
  // Each shape sits at x = 10 i; a ray comes down from y = 10, or sideways along -x.
  auto* box = Box("Box", {0, 0, 0}, {2, 2, 2});
  // Built by hand because Ball would add a Rigidbody, and these shapes need none.
  auto* sphere = GameObject::Create("Sphere");
  sphere->transform()->SetPosition({10, 0, 0});
  sphere->AddComponent<SphereCollider>()->SetRadius(1.5f);
  auto* capsule = GameObject::Create("Capsule");
  capsule->transform()->SetPosition({20, 0, 0});
  auto* cap = capsule->AddComponent<CapsuleCollider>();
  cap->SetRadius(0.5f);
  // Height counts the rounded ends, so half of 3 gives the top without adding the radius.
  cap->SetHeight(3.0f);  // top at y = 1.5
  auto* mesh = GameObject::Create("Mesh");
  mesh->transform()->SetPosition({30, 0, 0});
  const std::vector<glm::vec3> vertices = {{-1, 0.25f, -1}, {1, 0.25f, -1}, {1, 0.25f, 1}, {-1, 0.25f, 1}};
  // This winding makes both triangles face up: for 0, 2, 1 the cross product of the first two
  // edges from vertex 0 points along +y. The ray comes from above and the expected normal is (0,
  // 1, 0).
  const std::vector<std::uint32_t> indices = {0, 2, 1, 0, 3, 2};
  mesh->AddComponent<MeshCollider>()->SetTriangles(vertices, indices);
  auto* scaled = Box("Scaled", {40, 0, 0}, {1, 1, 1});
  scaled->transform()->SetLocalScale({2, 4, 2});  // top at y = 2
  auto* offset = Box("Offset", {50, 0, 0}, {1, 1, 1});
  offset->GetComponent<BoxCollider>()->SetCenter({0, 3, 0});  // top at y = 3.5

  // Each top is the height of the collider's highest point above its object's position, which is
  // at y = 0 for the whole row.
  const struct {
    GameObject* object;
    float top;
  } cases[] = {{box, 1.0f}, {sphere, 1.5f}, {capsule, 1.5f}, {mesh, 0.25f}, {scaled, 2.0f}, {offset, 3.5f}};
  for (const auto& c : cases) {
    const glm::vec3 at = c.object->transform()->position();
    RaycastHit hit;
    // The direction has length 2 on purpose. The expected distance is still 10 minus the top, in
    // world units, so the length of the direction must not scale the result.
    ASSERT_TRUE(Physics::Raycast(at + glm::vec3(0, 10, 0), {0, -2, 0}, hit)) << c.object->name();
    ExpectNear(hit.point, {at.x, c.top, at.z}, 1e-3f, c.object->name());
    ExpectNear(hit.normal, {0, 1, 0}, 1e-3f, c.object->name());
    EXPECT_NEAR(hit.distance, 10.0f - c.top, 1e-3f) << c.object->name();
    EXPECT_EQ(hit.collider->gameObject(), c.object);
    EXPECT_EQ(hit.transform.get(), c.object->transform());
    // Too short a ray stops above it.
    EXPECT_FALSE(Physics::Raycast(at + glm::vec3(0, 10, 0), {0, -1, 0}, 9.0f - c.top)) << c.object->name();
  }
  // From the side, the sphere's normal points back along the ray.
  RaycastHit side;
  // From x = 15 the sphere's surface at 11.5 is 3.5 away, within the limit of 4.
  ASSERT_TRUE(Physics::Raycast({15, 0, 0}, {-1, 0, 0}, side, 4.0f));
  EXPECT_EQ(side.collider->gameObject(), sphere);
  ExpectNear(side.point, {11.5f, 0, 0}, 1e-3f, "side");
  ExpectNear(side.normal, {1, 0, 0}, 1e-3f, "side");
  // Nothing below the row; a zero direction hits nothing.
  EXPECT_FALSE(Physics::Raycast({0, -5, 0}, {0, -1, 0}));
  // The box lies straight below this origin, so a direction wrongly taken as downward would hit
  // it.
  EXPECT_FALSE(Physics::Raycast({0, 10, 0}, {0, 0, 0}));
}

TEST_F(QueriesTest, RaycastAllReportsEachColliderOnceNearestFirst) {
  Box("Near", {0, 0, 0}, {1, 1, 1});
  Box("Far", {0, 0, 5}, {1, 1, 1});
  auto* mesh = GameObject::Create("Wall");
  mesh->transform()->SetPosition({0, 0, 10});
  // Two triangles crossing the ray: still one hit for the collider.
  const std::vector<glm::vec3> vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0.5f}, {1, 1, 0.5f}};
  mesh->AddComponent<MeshCollider>()->SetTriangles(vertices, std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 1, 5});
  // The ray starts at z = -10, so each distance is the front face's z plus 10: -0.5 gives 9.5, 4.5
  // gives 14.5 and the wall at 10 gives 20.
  auto hits = Physics::RaycastAll({0, 0, -10}, {0, 0, 1});
  std::vector<std::string> names;
  for (auto& h : hits) names.push_back(h.collider->gameObject()->name());
  EXPECT_THAT(names, ::testing::ElementsAre("Near", "Far", "Wall"));
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_NEAR(hits[0].distance, 9.5f, 1e-3f);
  EXPECT_NEAR(hits[1].distance, 14.5f, 1e-3f);
  EXPECT_NEAR(hits[2].distance, 20.0f, 1e-3f);
  // A limit of 12 reaches the first box at 9.5 but not the second at 14.5.
  EXPECT_EQ(Physics::RaycastAll({0, 0, -10}, {0, 0, 1}, 12.0f).size(), 1u);
}

TEST_F(QueriesTest, RaysSkipMaskedLayersIgnoreRaycastAndTriggersWhenAsked) {
  // Four slabs are stacked along one downward ray, which meets Hidden, Zone, High and Low in that
  // order. Each filter removes some of them, and the first name left shows which.
  auto* low = Box("Low", {0, 0, 0}, {4, 1, 4});
  auto* high = Box("High", {0, 2, 0}, {4, 1, 4});
  high->SetLayer(8);
  auto* trigger = Box("Zone", {0, 4, 0}, {4, 1, 4});
  trigger->GetComponent<BoxCollider>()->SetIsTrigger(true);
  auto* hidden = Box("Hidden", {0, 6, 0}, {4, 1, 4});
  hidden->SetLayer(Physics::kIgnoreRaycastLayer);

  // Returns the name of the nearest hit so that each combination of mask and trigger setting reads
  // as one line.
  auto first = [](int mask, QueryTriggerInteraction triggers) -> std::string {
    RaycastHit hit;
    if (!Physics::Raycast({0, 10, 0}, {0, -1, 0}, hit, Physics::kInfinity, mask, triggers)) return "nothing";
    return hit.collider->gameObject()->name();
  };
  // The default mask leaves out the ignore-raycast layer, so Hidden is passed over. Zone is
  // reported because the global setting still lets queries hit triggers.
  EXPECT_EQ(first(Physics::kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal), "Zone");
  EXPECT_EQ(first(Physics::kAllLayers, QueryTriggerInteraction::UseGlobal), "Hidden");
  EXPECT_EQ(first(Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore), "High");
  EXPECT_EQ(first(~(1 << 8) & Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore), "Low");
  EXPECT_EQ(first(1 << 8, QueryTriggerInteraction::Collide), "High");
  EXPECT_EQ(first(1 << 20, QueryTriggerInteraction::Collide), "nothing");
  // The global switch matters just for UseGlobal; an explicit Collide below still finds Zone.
  Physics::SetQueriesHitTriggers(false);
  EXPECT_EQ(first(Physics::kDefaultRaycastLayers, QueryTriggerInteraction::UseGlobal), "High");
  EXPECT_EQ(first(Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Collide), "Zone");
  // A layer change applies to the next query; so does a moved or disabled collider.
  high->SetLayer(0);
  // The mask still excludes layer 8, but High has moved to layer 0 and is found again.
  EXPECT_EQ(first(~(1 << 8) & Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore), "High");
  high->transform()->SetPosition({100, 0, 0});
  low->GetComponent<BoxCollider>()->SetEnabled(false);
  // High is out of the ray's way, Low is disabled, Zone is ignored as a trigger and Hidden is
  // masked out, so nothing remains.
  EXPECT_EQ(first(Physics::kDefaultRaycastLayers, QueryTriggerInteraction::Ignore), "nothing");
  EXPECT_EQ(LayerMask::NameToLayer("Ignore Raycast"), 2);
  LayerMask::SetLayerName(8, "Terrain");
  // An unknown name adds no bit and raises no error. Water is found at layer 4 without being named
  // here.
  EXPECT_EQ(LayerMask::GetMask({"Terrain", "Water", "Nope"}), (1 << 8) | (1 << 4));
  EXPECT_THROW(LayerMask::SetLayerName(3, "x"), std::out_of_range);
}

TEST_F(QueriesTest, BodiesFallWithGravityUnlessToldOtherwise) {
  auto* falling = Ball("Falling", {0, 100, 0});
  auto* floating = Ball("Floating", {10, 100, 0});
  floating->GetComponent<Rigidbody>()->SetUseGravity(false);
  auto* kinematic = Ball("Kinematic", {20, 100, 0});
  kinematic->GetComponent<Rigidbody>()->SetIsKinematic(true);
  auto* pushed = Ball("Pushed", {30, 100, 0});
  pushed->GetComponent<Rigidbody>()->SetUseGravity(false);
  pushed->GetComponent<Rigidbody>()->SetMass(2.0f);
  // An impulse of 4 on a mass of 2 gives 2 m/s at once, and without gravity or another force the
  // speed stays constant.
  pushed->GetComponent<Rigidbody>()->AddForce({4, 0, 0}, ForceMode::Impulse);
  RunFrames(50);  // 1 s
  // Semi-implicit Euler at 0.02 s: y drops by g t (t + dt) / 2.
  EXPECT_NEAR(falling->transform()->position().y, 100.0f - 9.81f * 1.02f / 2.0f, 0.05f);
  EXPECT_NEAR(falling->GetComponent<Rigidbody>()->velocity().y, -9.81f, 0.01f);
  // Compared exactly, because a body without gravity or force must not drift at all, and neither
  // must a kinematic one.
  EXPECT_EQ(floating->transform()->position(), glm::vec3(10, 100, 0));
  EXPECT_EQ(kinematic->transform()->position(), glm::vec3(20, 100, 0));
  EXPECT_NEAR(pushed->transform()->position().x, 32.0f, 0.01f);  // 2 m/s for 1 s
  // A transform moved by code teleports the body.
  falling->transform()->SetPosition({0, 500, 0});
  RunFrame();
  // The teleport changes position but keeps velocity: after one more step the ball falls at about
  // 10 m/s, so it drops 0.2 in 0.02 s.
  EXPECT_NEAR(falling->transform()->position().y, 500.0f - 10.0f * 0.02f, 0.05f);
}

class ControllerTest : public testing::PhysicsTest {
 protected:
  // The argument is where the feet go. The centre is 1 above them, plus 0.08 for the skin gap, so
  // the capsule starts clear of the ground.
  CharacterController* Walker(const glm::vec3& feet) {
    auto* go = GameObject::Create("Walker");
    go->transform()->SetPosition(feet + glm::vec3(0, 1.0f + 0.08f, 0));  // centre of a 2 m capsule
    return go->AddComponent<CharacterController>();
  }
  static GameObject* Ramp(const std::string& name, float degrees, float x, float toward) {
    // A long thin box tilted about z, rising toward +x (toward = 1) or -x (toward = -1), with its
    // lower end at (x, 0).
    auto* go = Box(name, {0, 0, 0}, {20, 0.2f, 4});
    const float r = glm::radians(degrees);
    go->transform()->SetRotation(glm::angleAxis(toward * r, glm::vec3(0, 0, 1)));
    // The centre is placed so that the top face, not the box's middle, meets y = 0 at x. Measured
    // vertically, the face is 0.1 / cos(r) above the centre. For 25 degrees at x = 2 the centre is
    // about (11.06, 4.12), and going back 9.06 along x drops the face by 4.23 to zero.
    go->transform()->SetPosition({x + toward * 10.0f * std::cos(r), 10.0f * std::sin(r) - 0.1f / std::cos(r), 0});
    return go;
  }
};

TEST_F(ControllerTest, MovesOnGroundStopsAtWallsAndReportsSides) {
  Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
  Box("Wall", {5.5f, 1, 0}, {1, 2, 10});
  CharacterController* walker = Walker({0, 0, 0});
  // A downward move longer than the gap makes the walker touch the ground, where it stops one skin
  // width above it.
  walker->Move({0, -0.5f, 0});
  EXPECT_TRUE(walker->isGrounded());
  EXPECT_NEAR(walker->transform()->position().y, 1.0f + walker->skinWidth(), 0.02f);
  // The wall's near face is at x = 5, so the centre stops at 5 minus the radius 0.5 and the skin.
  // The slight downward part makes the same move report the ground as well.
  const int flags = walker->Move({10, -0.1f, 0});
  EXPECT_TRUE(flags & CollisionFlags::Sides);
  EXPECT_TRUE(flags & CollisionFlags::Below);
  EXPECT_NEAR(walker->transform()->position().x, 5.0f - 0.5f - walker->skinWidth(), 0.02f);
  // Sliding along the wall keeps the motion along it.
  walker->Move({1, 0, 3});
  // The wall reaches from z = -5 to 5, so the walker is still beside it after sliding 3.
  EXPECT_NEAR(walker->transform()->position().z, 3.0f, 0.02f);
  EXPECT_LT(walker->transform()->position().x, 5.0f - 0.5f);
  // In the air, nothing below.
  EXPECT_EQ(walker->Move({0, 5, 0}), CollisionFlags::None);
  // Grounded follows the latest Move, so rising clears it.
  EXPECT_FALSE(walker->isGrounded());
}

TEST_F(ControllerTest, ClimbsGentleSlopesButNotSteepOnes) {
  Box("Ground", {0, -0.5f, 0}, {200, 1, 40});
  Ramp("Gentle", 25.0f, 2.0f, 1.0f);
  Ramp("Steep", 60.0f, -2.0f, -1.0f);
  CharacterController* walker = Walker({0, 0, 0});
  // The walker goes in small steps, with a little downward motion in each to keep contact with the
  // slope. On flat ground its centre would stay near 1.08, so a height above 2 proves it climbed.
  for (int i = 0; i < 40; ++i) walker->Move({0.25f, -0.02f, 0});  // up the gentle ramp
  const glm::vec3 up_gentle = walker->transform()->position();
  EXPECT_GT(up_gentle.y, 2.0f) << up_gentle.x;
  EXPECT_TRUE(walker->isGrounded());

  // Back to the start, at standing height, so the second run does not depend on where the first
  // ended.
  walker->transform()->SetPosition({0, 1.08f, 0});
  // Unhindered, these moves would carry the walker 10 units. The steep ramp's foot is at x = -2,
  // and the checks allow barely any advance or rise beyond it.
  for (int i = 0; i < 40; ++i) walker->Move({-0.25f, -0.02f, 0});  // toward the steep face
  // The steep face stops it near its foot.
  EXPECT_LT(walker->transform()->position().y, 1.6f);
  EXPECT_GT(walker->transform()->position().x, -2.5f);
}

TEST_F(ControllerTest, ControllersEnterTriggers) {
  Box("Ground", {0, -0.5f, 0}, {40, 1, 40});
  auto* zone = Box("Zone", {3, 1, 0}, {2, 2, 2});
  zone->GetComponent<BoxCollider>()->SetIsTrigger(true);
  zone->AddComponent<testing::MessageLog>();
  // This fixture does not clear the shared log, so lines from earlier tests have to go first.
  testing::MessageLog::Lines().clear();
  CharacterController* walker = Walker({0, 0, 0});
  // Twelve moves of 0.5 lead from x = 0 to 6, past the zone between 2 and 4. A frame follows each
  // move so that the physics step sees the walker outside, inside and outside again; moving the
  // whole way before a frame would skip the overlap.
  for (int i = 0; i < 12; ++i) {
    walker->Move({0.5f, 0, 0});  // passes the zone without stopping
    RunFrame();
  }
  EXPECT_GT(walker->transform()->position().x, 5.9f);
  auto lines = testing::MessageLog::Of("Zone");
  ASSERT_FALSE(lines.empty());
  // Just the first and last lines are checked, since the number of Stay messages between them
  // depends on how many steps overlap.
  EXPECT_EQ(lines.front(), "TriggerEnter Walker");
  EXPECT_EQ(lines.back(), "TriggerExit Walker");
}

}  // namespace
}  // namespace sandtray
