#include "platform/packages/TouchCamera.h"

#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

class TouchCameraTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Input::Install();
  }
};

// Two fingers 200 pixels apart side by side at the start; then finger 1 moves to `to` in one
// frame, finger 0 stays. A camera tilted 40 degrees down keeps its tilt while it turns.
TEST_F(TouchCameraTest, TwistingTwoFingersTurnsTheCameraAboutTheUpAxisUnlessSwitchedOff) {
  const struct {
    const char* name;
    glm::vec2 to;
    bool enabled;
    float speed;
    float yaw;  // expected, degrees, from 10
  } cases[] = {
      {"a quarter turn counter-clockwise", {500, 1100}, true, 1, 100},
      {"clockwise turns the other way", {500 + 173.20508f, 800}, true, 1, 10 - 30},
      {"at half speed", {500, 1100}, true, 0.5f, 55},
      {"moving apart without turning", {800, 900}, true, 1, 10},
      {"switched off", {500, 1100}, false, 1, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = GameObject::Create("Main Camera");
    go->transform()->SetLocalEulerAngles({40, 10, 0});
    auto* gestures = go->AddComponent<TouchCamera>();
    gestures->enableRotation = c.enabled;
    gestures->rotationSpeed = c.speed;
    Input::FeedTouch(0, TouchPhase::Began, {500, 900});
    Input::FeedTouch(1, TouchPhase::Began, {700, 900});
    RunFrame();
    Input::FeedTouch(1, TouchPhase::Moved, c.to);
    RunFrame();
    const glm::vec3 angles = go->transform()->localEulerAngles();
    EXPECT_NEAR(angles.x, 40.0f, 1e-3f);
    EXPECT_NEAR(angles.y, c.yaw < 0 ? c.yaw + 360 : c.yaw, 1e-3f);
    EXPECT_NEAR(angles.z, 0.0f, 1e-3f);
    Input::FeedTouch(0, TouchPhase::Ended, {500, 900});
    Input::FeedTouch(1, TouchPhase::Ended, c.to);
    Object::Destroy(go);
    RunFrames(2);
  }
}

}  // namespace
}  // namespace sandtray
