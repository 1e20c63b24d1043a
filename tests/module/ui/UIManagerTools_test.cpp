/*
 * Checks the static helpers of UIManager: picking objects by ray, testing boxes for overlap,
 * telling whether the pointer is over the interface, and passing on the end of text editing. None
 * of them needs the UI root, so the scenes are built by hand from boxes, a canvas or an input
 * field. Input is fed as events and takes effect when a frame is run.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/ui/UIManager.h"
#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/runtime/Application.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/ui/Image.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Screen.h"
#include "tests/support/EngineFixture.h"

namespace sandtray::testing {
namespace {

class UIManagerToolsTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // Comes after the base SetUp; the touch test below feeds its mouse and touch events through
    // it.
    Input::Install();
  }
  // The box is 2 wide on each axis and so reaches 1 to either side of its position: at z = 10 its
  // near face lies at z = 9.
  static GameObject* Box(const char* name, const char* tag, glm::vec3 at) {
    GameObject* go = GameObject::Create(name);
    go->SetTag(tag);
    go->transform()->SetPosition(at);
    go->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
    return go;
  }
};

TEST_F(UIManagerToolsTest, RaysFindTaggedObjectsAndTheirHitPoints) {
  Box("Plain", "Untagged", {0, 0, 10});
  GameObject* tagged = Box("Tagged", "module", {5, 0, 10});
  // One ray straight at each box, and one upwards that meets neither.
  const Ray toPlain({0, 0, 0}, {0, 0, 1}), toTagged({5, 0, 0}, {0, 0, 1}), toNothing({0, 0, 0}, {0, 1, 0});
  EXPECT_EQ(UIManager::GetRayObj(toTagged), tagged->transform());
  EXPECT_EQ(UIManager::GetRayObj(toPlain), nullptr) << "hit, but not tagged \"module\"";
  EXPECT_EQ(UIManager::GetRayObj(toNothing), nullptr);
  // The hit point does not depend on the tag: the ray to the untagged box still gives one.
  const glm::vec3 point = UIManager::GetUguiViewPort(toPlain);
  EXPECT_NEAR(point.z, 9.0f, 1e-3f) << "the near face of the box";
  // The fixed point that stands for "nothing hit"; a caller cannot tell it from a real hit there.
  EXPECT_EQ(UIManager::GetUguiViewPort(toNothing), glm::vec3(0.0f, 20.1f, 0.0f));
}

// The second vector is half the size, so two unit boxes meet when their centres are at most 1 + 1
// = 2 apart on each axis: 2 counts, 2.1 does not. In the last row x and y overlap at 1.5 but z is
// 3 apart, so one axis is enough to separate them.
TEST_F(UIManagerToolsTest, BoxesIntersectWhenTheyOverlapOnEveryAxis) {
  const Bounds unit{{0, 0, 0}, {1, 1, 1}};
  const struct {
    Bounds other;
    bool intersects;
  } cases[] = {
      {{{0.5f, 0.5f, 0.5f}, {1, 1, 1}}, true},  {{{2, 0, 0}, {1, 1, 1}}, true} /* faces touch */,
      {{{2.1f, 0, 0}, {1, 1, 1}}, false},       {{{0, 0, -3}, {1, 1, 1}}, false},
      {{{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, true},  {{{1.5f, 1.5f, 3}, {1, 1, 1}}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UIManager::GetBoolBound(unit, c.other), c.intersects);
    // The answer must not depend on the order of the arguments.
    EXPECT_EQ(UIManager::GetBoolBound(c.other, unit), c.intersects);
  }
}

// The same panel is probed with the mouse and then with a touch. Its centre is covered, while the
// corner at (2, 2) lies outside its 200 by 200 area.
TEST_F(UIManagerToolsTest, TouchesOverTheInterfaceAreTold) {
  Application::SetPlatform(RuntimePlatform::LinuxPlayer);  // the mouse counts
  EXPECT_FALSE(UIManager::IsTouchedUI()) << "no event system";
  GameObject::Create("EventSystem")->AddComponent<EventSystem>();
  GameObject* canvas = GameObject::CreateUI("Canvas");
  canvas->AddComponent<Canvas>();
  canvas->AddComponent<GraphicRaycaster>();
  GameObject* panel = GameObject::CreateUI("Panel");
  panel->transform()->SetParent(canvas->transform(), false);
  panel->rectTransform()->SetSizeDelta({200, 200});
  // The raycaster needs a graphic to hit; a bare rect would not count.
  panel->AddComponent<Image>();
  const glm::vec2 centre(Screen::width() / 2.0f, Screen::height() / 2.0f), corner(2, 2);
  RunFrame();  // the canvas is laid out at the end of a frame

  Input::FeedMouseMove(centre);
  RunFrame();
  EXPECT_TRUE(UIManager::IsTouchedUI());
  Input::FeedMouseMove(corner);
  RunFrame();
  EXPECT_FALSE(UIManager::IsTouchedUI());

  // On a phone the first touch counts, and the mouse does not.
  Application::SetPlatform(RuntimePlatform::Android);
  // The mouse is back over the panel, where it counted before, so the false below comes from the
  // platform alone.
  Input::FeedMouseMove(centre);
  RunFrame();
  EXPECT_FALSE(UIManager::IsTouchedUI()) << "no touch";
  Input::FeedTouch(4, TouchPhase::Began, centre);
  RunFrame();
  EXPECT_TRUE(UIManager::IsTouchedUI());
  Input::FeedTouch(4, TouchPhase::Moved, corner);
  RunFrame();
  EXPECT_FALSE(UIManager::IsTouchedUI());
  // The touch is ended and the frame run so that it does not stay down.
  Input::FeedTouch(4, TouchPhase::Ended, corner);
  RunFrame();
}

TEST_F(UIManagerToolsTest, EndOfEditingReachesTheAction) {
  GameObject* field = GameObject::CreateUI("Field");
  auto* input = field->AddComponent<InputField>();
  std::vector<std::string> ended;
  // The action stores into a local vector by reference, which is fine as the field is only edited
  // within this test.
  UIManager::AddInputFieldEndEvent(field, [&](const std::string& text) { ended.push_back(text); });
  input->ActivateInputField();
  input->AppendText("hello");
  // Leaving the field is what raises the end event; activating it and adding text do not reach the
  // action.
  input->DeactivateInputField();
  EXPECT_THAT(ended, ::testing::ElementsAre("hello"));

  // An object without an input field gets an error that names it, and the action is dropped.
  UIManager::AddInputFieldEndEvent(GameObject::CreateUI("NoField"), [&](const std::string&) {});
  EXPECT_TRUE(Logged(LogType::Error, "AddInputFieldEndEvent: NoField has no InputField"));
}

}  // namespace
}  // namespace sandtray::testing
