/*
 * Flies a TerrainCamera with fed key states over fixed frames and checks where it ends up, how its
 * run value grows and decays, and where its centre ray puts the target object. Each test builds
 * the camera with MakeFlyer, sets public fields, runs frames and then reads a transform or
 * totalRun. Key state sits in Input rather than in the camera, so it outlives a single camera.
 */
#include "module/terrain/TerrainCamera.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

// Expected distances are built from this step, so it must match the frame length RunFrame uses: at
// 100 units per second one frame covers 3.333 units.
constexpr float kFrame = 1.0f / 30.0f;

class TerrainCameraTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Input::Install();
  }

  TerrainCamera* MakeFlyer(const glm::vec3& position, const glm::vec3& euler) {
    GameObject* go = GameObject::Create("Fly Camera");
    go->transform()->SetPosition(position);
    go->transform()->SetLocalEulerAngles(euler);
    go->AddComponent<Camera>();
    return go->AddComponent<TerrainCamera>();
  }

  void Hold(const std::vector<KeyCode>& keys, bool down) {
    for (KeyCode key : keys) Input::FeedKey(key, down);
  }
};

// Keys held for `frames` frames of 1/30 s; the camera starts at the origin looking along +z, or
// 30 degrees down for the Space cases.
TEST_F(TerrainCameraTest, KeysFlyTheCameraAlongItsOwnAxes) {
  // Sine and cosine of 30 degrees: one frame of W moves 1.667 down and 2.887 ahead, and with Space
  // only the 2.887 remains, not stretched back to full speed.
  const float pitch_y = -0.5f, pitch_z = 0.8660254f;  // forward at 30 degrees down
  const struct {
    const char* name;
    std::vector<KeyCode> keys;
    int frames;
    bool orbit;
    float pitch;
    // Speed under shift is totalRun times this, after the frame's time was added to totalRun. With
    // 250 the first frame gives 258 and is cut to 200; with 60 it gives 62, then 64, so two frames
    // cover 4.2 units.
    float shiftAdd;
    glm::vec3 expected;
    float run;  // totalRun afterwards
  } cases[] = {
      {"W forward at mainSpeed", {KeyCode::W}, 3, false, 0, 250, {0, 0, 3 * 100 * kFrame}, 1},
      {"A and S left and back", {KeyCode::A, KeyCode::S}, 1, false, 0, 250, {-100 * kFrame, 0, -100 * kFrame}, 1},
      {"D right", {KeyCode::D}, 2, false, 0, 250, {2 * 100 * kFrame, 0, 0}, 1},
      {"orbit does not fly", {KeyCode::W, KeyCode::D}, 3, true, 0, 250, {0, 0, 0}, 1},
      {"shift is capped at maxShift", {KeyCode::LeftShift, KeyCode::W}, 2, false, 0, 250,
       {0, 0, 2 * 200 * kFrame}, 1 + 2 * kFrame},
      {"shift below the cap grows with the run", {KeyCode::LeftShift, KeyCode::D}, 2, false, 0, 60,
       {((1 + kFrame) * 60 + (1 + 2 * kFrame) * 60) * kFrame, 0, 0}, 1 + 2 * kFrame},
      {"forward while looking down descends", {KeyCode::W}, 1, false, 30, 250,
       {0, pitch_y * 100 * kFrame, pitch_z * 100 * kFrame}, 1},
      {"space keeps the height", {KeyCode::W, KeyCode::Space}, 1, false, 30, 250, {0, 0, pitch_z * 100 * kFrame}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TerrainCamera* flyer = MakeFlyer({0, 0, 0}, {c.pitch, 0, 0});
    flyer->orbit = c.orbit;
    flyer->shiftAdd = c.shiftAdd;
    Hold(c.keys, true);
    RunFrames(c.frames);
    const glm::vec3 p = flyer->transform()->position();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-3f) << "axis " << i;
    EXPECT_NEAR(flyer->totalRun, c.run, 1e-5f);
    // A key left down would steer the next case's camera too.
    Hold(c.keys, false);
    Object::Destroy(flyer->gameObject());
    RunFrame();
  }
}

TEST_F(TerrainCameraTest, TheRunHalvesBackTowardOneWithoutShift) {
  TerrainCamera* flyer = MakeFlyer({0, 0, 0}, {0, 0, 0});
  flyer->totalRun = 20000.0f;
  const float expected[] = {10000.0f, 5000.0f, 2500.0f};
  for (float run : expected) {
    RunFrame();
    EXPECT_FLOAT_EQ(flyer->totalRun, run);
  }
  // Half of 1.5 is 0.75, which is lifted to 1.
  flyer->totalRun = 1.5f;
  RunFrame();
  EXPECT_FLOAT_EQ(flyer->totalRun, 1.0f) << "never below 1";
  // Half of 40000 is 20000, which ends at kMaxRun, while the 10000 above passed uncut.
  flyer->totalRun = 40000.0f;
  RunFrame();
  EXPECT_FLOAT_EQ(flyer->totalRun, TerrainCamera::kMaxRun) << "never above the cap";
}

// A box whose top is at y = 5 under (10, 20); the camera looks straight down from `from`.
TEST_F(TerrainCameraTest, TheCentreRayPutsTheMarkerWhereItHits) {
  GameObject* ground = GameObject::Create("Ground");
  ground->transform()->SetPosition({10, 0, 20});
  // The box spans x from -10 to 30 and z from 0 to 40, so x = 100 misses it.
  ground->AddComponent<BoxCollider>()->SetSize({40, 10, 40});
  GameObject* marker = GameObject::Create("Marker");
  marker->transform()->SetPosition({-1, -1, -1});

  const struct {
    const char* name;
    glm::vec3 from;
    glm::vec3 expected;
  } cases[] = {
      {"over the box", {12, 50, 18}, {12, 5, 18}},
      {"past its edge nothing is hit and the marker stays", {100, 50, 18}, {12, 5, 18}},
      {"over it again", {0, 80, 30}, {0, 5, 30}},
  };
  TerrainCamera* flyer = MakeFlyer({0, 0, 0}, {90, 0, 0});
  flyer->target = marker;
  // The cases share one marker, so their order counts: the miss expects the position left by the
  // first hit.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    flyer->transform()->SetPosition(c.from);
    RunFrame();
    const glm::vec3 p = marker->transform()->position();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], c.expected[i], 1e-3f) << "axis " << i;
  }
}

}  // namespace
}  // namespace sandtray
