#include "module/terrain/CameraControl.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/terrain/MainScript.h"
#include "platform/input/Input.h"
#include "platform/packages/TouchCamera.h"
#include "platform/render/Camera.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/scene/RectTransform.h"
#include "platform/tween/Tweens.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using P = TouchPhase;

struct Feed {
  int finger;
  P phase;
  float x, y;
};

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const std::string& what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " axis " << i;
}

// The tray's camera: orthographic, size 600, at `position` with `euler` angles, carrying the
// touch controls and the touch-camera gestures; and an event system for the interface test.
class CameraControlTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Input::Install();
    GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  }

  // A canvas with an image over the whole (default 1080 x 1920) screen.
  static GameObject* MakeFullScreenPanel() {
    GameObject* root = GameObject::CreateUI("Canvas");
    root->AddComponent<Canvas>();
    root->AddComponent<GraphicRaycaster>();
    GameObject* panel = GameObject::CreateUI("Panel");
    panel->transform()->SetParent(root->transform(), false);
    RectTransform* rect = panel->rectTransform();
    rect->SetAnchorMin({0, 0});
    rect->SetAnchorMax({0, 0});
    rect->SetPivot({0, 0});
    rect->SetSizeDelta({1080, 1920});
    panel->AddComponent<Image>();
    return root;
  }

  void MakeCamera(const glm::vec3& position, const glm::vec3& euler, float size = 600.0f) {
    GameObject* go = GameObject::Create("Main Camera");
    go->transform()->SetPosition(position);
    go->transform()->SetLocalEulerAngles(euler);
    m_camera = go->AddComponent<Camera>();
    m_camera->SetOrthographic(true);
    m_camera->SetOrthographicSize(size);
    m_gestures = go->AddComponent<TouchCamera>();
    m_control = go->AddComponent<CameraControl>();
    // Start, and clear of the first 0.4 s, where a first tap would read as a second one (the
    // last tap's time starts at 0).
    RunFrames(13);
  }

  void Frame(const std::vector<Feed>& feeds) {
    for (const Feed& f : feeds) Input::FeedTouch(f.finger, f.phase, {f.x, f.y});
    RunFrame();
  }

  // Puts two fingers down (the pinch's first frame) and lifts them again.
  void TwoFingersDown(glm::vec2 a, glm::vec2 b) {
    Frame({{0, P::Began, a.x, a.y}});
    Frame({{1, P::Began, b.x, b.y}});
  }

  glm::vec3 position() const { return m_camera->transform()->position(); }

  Camera* m_camera = nullptr;
  TouchCamera* m_gestures = nullptr;
  CameraControl* m_control = nullptr;
};

TEST_F(CameraControlTest, StartPutsBackThePanLimitsAndSpeedButNotTheZoomLimits) {
  GameObject* go = GameObject::Create("Main Camera");
  go->SetActive(false);
  auto* control = go->AddComponent<CameraControl>();
  control->limiteMax = 10.0f;
  control->limiteMinZ = -1.0f;
  control->speed = 3.0f;
  control->cameraMax = 900.0f;
  go->SetActive(true);
  RunFrame();
  EXPECT_EQ(control->limiteMax, 300.0f);
  EXPECT_EQ(control->limiteMin, -300.0f);
  EXPECT_EQ(control->limiteMaxZ, 200.0f);
  EXPECT_EQ(control->limiteMinZ, -200.0f);
  EXPECT_FLOAT_EQ(control->speed, 0.11f);
  EXPECT_EQ(control->cameraMax, 900.0f);
}

// Two fingers 200 pixels apart, then moved to `apart` pixels apart along the same line.
TEST_F(CameraControlTest, PinchChangesTheSizeByTheDistanceOverNieheWithinTheLimits) {
  const struct {
    const char* name;
    float size;
    float apart;
    bool global;
    float expected;
  } cases[] = {
      {"apart by 50 shrinks by 10", 600, 250, false, 590},
      {"together by 50 grows by 10", 600, 150, false, 610},
      {"never below the minimum", 155, 250, false, 150},
      {"never above the maximum", 795, 150, false, 800},
      {"off while global", 600, 250, true, 600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeCamera({0, 32, 0}, {45, -135, 0}, c.size);
    m_control->isGlobal = c.global;
    TwoFingersDown({440, 900}, {640, 900});
    EXPECT_EQ(m_camera->orthographicSize(), c.size) << "the frame the second finger comes down only remembers";
    const float shift = (c.apart - 200) / 2;
    Frame({{0, P::Moved, 440 - shift, 900}, {1, P::Moved, 640 + shift, 900}});
    EXPECT_NEAR(m_camera->orthographicSize(), c.expected, 1e-3f);
    Frame({{0, P::Ended, 440 - shift, 900}, {1, P::Ended, 640 + shift, 900}});
    Object::Destroy(m_camera->gameObject());
    RunFrame();
  }
}

TEST_F(CameraControlTest, PinchFramesMeasureFromTheLastPinchFrame) {
  MakeCamera({0, 32, 0}, {45, -135, 0});
  TwoFingersDown({440, 900}, {640, 900});
  Frame({{0, P::Moved, 415, 900}, {1, P::Moved, 665, 900}});  // 250 apart: 590
  Frame({{0, P::Moved, 390, 900}, {1, P::Moved, 690, 900}});  // 300 apart: 580, not 570
  EXPECT_NEAR(m_camera->orthographicSize(), 580.0f, 1e-3f);
  EXPECT_EQ(m_control->oldTouch1.position, glm::vec2(390, 900));
  EXPECT_EQ(m_control->oldTouch2.position, glm::vec2(690, 900));
}

// A one-finger drag by (dx, dy) pixels, with the camera looking 45 degrees down towards +z
// (right (1, 0, 0), forward (0, -0.7071, 0.7071)), so k = 2 × 0.11 = 0.22.
TEST_F(CameraControlTest, OneFingerPansOverTheGroundAndStopsAtTheLimits) {
  const float f = 0.70710678f * 0.22f;
  const struct {
    const char* name;
    glm::vec3 from;
    glm::vec2 drag;
    bool canControl;
    glm::vec3 expected;
  } cases[] = {
      {"right moves left", {0, 50, 0}, {10, 0}, true, {-2.2f, 50, 0}},
      {"up moves back", {0, 50, 0}, {0, 10}, true, {0, 50, -10 * f}},
      {"both at once", {5, 50, 5}, {-10, -20}, true, {5 + 2.2f, 50, 5 + 20 * f}},
      {"past +x stops at 300 and height 32", {299, 50, 0}, {-10, 0}, true, {300, 32, 0}},
      {"past -x stops at -300 and height 32", {-299, 50, 0}, {10, 0}, true, {-300, 32, 0}},
      {"past -z stops at -200 and height 32", {0, 50, -199}, {0, 10}, true, {0, 32, -200}},
      {"past +z stops at 200 and height 32", {0, 50, 199}, {0, -10}, true, {0, 32, 200}},
      {"not while control is off", {0, 50, 0}, {10, 10}, false, {0, 50, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeCamera(c.from, {45, 0, 0});
    m_control->isCanControl = c.canControl;
    Frame({{0, P::Began, 500, 900}});
    Frame({{0, P::Moved, 500 + c.drag.x, 900 + c.drag.y}});
    ExpectNear(position(), c.expected, 1e-3f, "position");
    Frame({{0, P::Ended, 500 + c.drag.x, 900 + c.drag.y}});
    Object::Destroy(m_camera->gameObject());
    RunFrame();
  }
}

// Taps of the first finger, `gaps` frames of 1/30 s apart; each tap that starts a glide starts
// three tweens (position, rotation, size).
TEST_F(CameraControlTest, ASecondTapWithinFourTenthsOfASecondGlidesHome) {
  const struct {
    const char* name;
    std::vector<int> gaps;
    std::vector<bool> glides;  // per tap
  } cases[] = {
      {"0.3 s apart", {9}, {false, true}},
      {"0.5 s apart", {15}, {false, false}},
      {"a glide does not start the next double tap", {9, 9}, {false, true, false}},
      {"after a late tap the next one is timed from it", {15, 9}, {false, false, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeCamera({100, 40, -50}, {60, 10, 0}, 300);
    std::vector<int> gaps = c.gaps;
    gaps.insert(gaps.begin(), 0);
    for (std::size_t tap = 0; tap < gaps.size(); ++tap) {
      // A tap lasts one frame down; the rest of its gap is spent up.
      if (gaps[tap] > 2) RunFrames(gaps[tap] - 2);
      const std::size_t before = Tweens::ActiveCount();
      Frame({{0, P::Began, 500, 900}});
      EXPECT_EQ(Tweens::ActiveCount() - before, c.glides[tap] ? 3u : 0u) << "tap " << tap;
      Frame({{0, P::Ended, 500, 900}});
    }
    Tweens::KillAll();
    Object::Destroy(m_camera->gameObject());
    RunFrame();
  }
}

TEST_F(CameraControlTest, TheGlideReachesTheHomeViewInOneSecond) {
  MakeCamera({100, 40, -50}, {60, 10, 0}, 300);
  Frame({{0, P::Began, 500, 900}});
  Frame({{0, P::Ended, 500, 900}});
  RunFrames(7);
  Frame({{0, P::Began, 500, 900}});
  Frame({{0, P::Ended, 500, 900}});
  RunFrames(26);  // 28 frames, 0.93 s, into the glide
  EXPECT_GT(glm::distance(position(), CameraControl::kHomePosition), 0.01f);
  EXPECT_GT(m_camera->orthographicSize(), 300.0f);
  EXPECT_LT(m_camera->orthographicSize(), 600.0f);
  RunFrames(3);
  ExpectNear(position(), {6.9f, 32.0f, 59.2f}, 1e-4f, "position");
  ExpectNear(m_camera->transform()->localEulerAngles(), {45.0f, 225.0f, 0.0f}, 1e-3f, "angles");
  EXPECT_EQ(m_camera->orthographicSize(), 600.0f);
}

// Two fingers down, then both moved vertically by (a, b) pixels in one frame.
TEST_F(CameraControlTest, TwoFingersMovingTogetherTiltWithinThirtyAndEightyDegrees) {
  const struct {
    const char* name;
    float start;
    float a, b;
    float expected;
  } cases[] = {
      {"up together lowers the angle", 45, 10, 12, 35},
      {"down together raises it", 45, -10, -4, 55},
      {"never below 30", 45, 20, 20, 30},
      {"never above 80", 75, -10, -10, 80},
      {"opposite directions do nothing", 45, 10, -10, 45},
      {"one finger still does nothing", 45, 10, 0, 45},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeCamera({0, 32, 0}, {c.start, 225, 0});
    m_gestures->enableRotation = false;  // fingers moving by different amounts also twist
    TwoFingersDown({440, 900}, {640, 900});
    Frame({{0, P::Moved, 440, 900 + c.a}, {1, P::Moved, 640, 900 + c.b}});
    const glm::vec3 angles = m_camera->transform()->localEulerAngles();
    EXPECT_NEAR(angles.x, c.expected, 1e-3f);
    EXPECT_NEAR(angles.y, 225.0f, 1e-3f);
    EXPECT_NEAR(angles.z, 0.0f, 1e-3f);
    Frame({{0, P::Ended, 440, 900}, {1, P::Ended, 640, 900}});
    Object::Destroy(m_camera->gameObject());
    RunFrame();
  }
}

// While the editor edits (or the touch is on the interface), no gesture moves the camera; the
// editor's case also switches the touch camera's rotation off for good.
TEST_F(CameraControlTest, NothingMovesWhileEditingOrOnTheInterface) {
  const struct {
    const char* name;
    bool editing;
    bool onInterface;
  } cases[] = {
      {"editing", true, false},
      {"on the interface", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* terrain = GameObject::Create("MainTerrain");
    auto* editor = terrain->AddComponent<MainScript>();
    editor->isTerrain = c.editing;
    GameObject* panel = c.onInterface ? MakeFullScreenPanel() : nullptr;
    MakeCamera({0, 50, 0}, {45, 0, 0});
    ASSERT_EQ(m_control->mainScript.get(), editor);

    Frame({{0, P::Began, 500, 900}});
    Frame({{0, P::Moved, 520, 900}});  // a pan
    Frame({{1, P::Began, 720, 900}});
    // A pinch and a tilt (the fingers' line keeps its direction, so nothing twists).
    Frame({{0, P::Moved, 500, 950}, {1, P::Moved, 740, 950}});
    ExpectNear(position(), {0, 50, 0}, 1e-5f, "position");
    ExpectNear(m_camera->transform()->localEulerAngles(), {45, 0, 0}, 1e-3f, "angles");
    EXPECT_EQ(m_camera->orthographicSize(), 600.0f);
    EXPECT_EQ(m_gestures->enableRotation, !c.editing);

    // Once editing stops (or the interface is gone), the same drag pans.
    editor->isTerrain = false;
    if (panel) Object::Destroy(panel);
    Frame({{0, P::Ended, 500, 950}, {1, P::Ended, 740, 950}});
    Frame({{0, P::Began, 500, 900}});
    Frame({{0, P::Moved, 510, 900}});
    EXPECT_NEAR(position().x, -2.2f, 1e-3f);
    EXPECT_EQ(m_gestures->enableRotation, !c.editing) << "the rotation stays off";
    Frame({{0, P::Ended, 510, 900}});
    Object::Destroy(m_camera->gameObject());
    Object::Destroy(terrain);
    RunFrame();
  }
}

// Off the mobile platforms the interface test asks about the mouse pointer, not the touch.
class CameraControlDesktopTest : public CameraControlTest {
 protected:
  void Configure(EngineSettings& settings) override { settings.platform = RuntimePlatform::LinuxPlayer; }
};

TEST_F(CameraControlDesktopTest, TheMouseOverTheInterfaceStopsTheGestures) {
  // The panel covers the lower half of the screen.
  MakeFullScreenPanel()->transform()->GetChild(0)->gameObject()->rectTransform()->SetSizeDelta({1080, 960});
  MakeCamera({0, 50, 0}, {45, 0, 0});
  const struct {
    const char* name;
    glm::vec2 mouse;
    float expectedX;
  } cases[] = {
      {"mouse over the panel", {540, 300}, 0.0f},
      {"mouse above it", {540, 1500}, -2.2f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_camera->transform()->SetPosition({0, 50, 0});
    Input::FeedMouseMove(c.mouse);
    RunFrame();  // the event system follows the mouse in frames without touches
    Frame({{0, P::Began, 500, 1500}});
    Frame({{0, P::Moved, 510, 1500}});
    EXPECT_NEAR(position().x, c.expectedX, 1e-3f);
    Frame({{0, P::Ended, 510, 1500}});
  }
}

}  // namespace
}  // namespace sandtray
