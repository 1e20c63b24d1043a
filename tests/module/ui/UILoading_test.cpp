/*
 * Checks the loading indicator, which is driven through static calls and exists as one instance on
 * the loading layer. Begin shows it and forces it to stay, so that Close has no effect until End
 * lifts the force and hides it. Both the force and the instance are shared state, so each sequence
 * starts with End.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/ui/UILoading.h"
#include "tests/module/ui/UiFixture.h"

namespace sandtray::testing {
namespace {

class UILoadingTest : public UiTest {};

TEST_F(UILoadingTest, ForceKeepsTheIndicatorUntilEnd) {
  // For example "BCS": Begin forces, Close is ignored, Show changes nothing, so it ends shown and
  // forced. In "BEC" End has already hidden it and Close keeps it so.
  struct Case {
    const char* steps;  // B: Begin, E: End, S: Show, C: Close
    bool shown;
    bool forced;
  } cases[] = {
      {"BC", true, true},  {"BE", false, false}, {"BES", true, false}, {"SC", false, false},
      {"CS", true, false}, {"BCS", true, true},  {"BEC", false, false}, {"SBCE", false, false},
  };
  MainScene();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    UILoading::End();  // every case starts unforced and hidden
    for (const char* step = c.steps; *step; ++step) {
      switch (*step) {
        case 'B': UILoading::Begin(); break;
        case 'E': UILoading::End(); break;
        case 'S': UILoading::Show(); break;
        case 'C': UILoading::Close(); break;
      }
    }
    ASSERT_NE(UILoading::instance(), nullptr);
    EXPECT_EQ(UILoading::instance()->gameObject()->activeSelf(), c.shown);
    EXPECT_EQ(UILoading::force(), c.forced);
  }
  // Leaves no force behind for the tests that follow.
  UILoading::End();
}

// The instance lives as long as the UI root it hangs under, and the next Show or Begin makes it
// again.
TEST_F(UILoadingTest, MadeOnceUnderTheLoadingLayerAndAgainAfterASceneChange) {
  UIManager& manager = MainScene();
  UILoading::Show();
  UILoading* first = UILoading::instance();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->transform()->parent(), manager.LoadingLayer());
  // Something placed on the layer later is put behind the indicator when it shows again.
  GameObject* other = GameObject::CreateUI("Other");
  other->transform()->SetParent(manager.LoadingLayer(), false);
  UILoading::Close();
  UILoading::Show();
  EXPECT_EQ(UILoading::instance(), first);
  // Other was added after the indicator and had index 1; showing it again moves the indicator to
  // the end, where it is drawn on top.
  EXPECT_EQ(first->transform()->GetSiblingIndex(), 1);
  EXPECT_EQ(Count(LogType::Warning, "Clone UI Is Null"), 0);
  // Saved before the scene change, which destroys the object.
  const std::int64_t firstId = first->GetInstanceID();

  ASSERT_TRUE(SceneManager::LoadScene("MainScene_Sablo"));
  manager.RefreshUI();
  EXPECT_EQ(UILoading::instance(), nullptr) << "went with the old root";
  UILoading::Begin();  // made again under the new root
  UILoading::Close();  // forced: stays shown
  UILoading* second = UILoading::instance();
  ASSERT_NE(second, nullptr);
  // Ids are compared because a new object could be given the address of the old one.
  EXPECT_NE(second->GetInstanceID(), firstId);
  EXPECT_TRUE(second->gameObject()->activeSelf());
  EXPECT_EQ(second->transform()->parent(), manager.LoadingLayer());
  UILoading::End();
  EXPECT_FALSE(second->gameObject()->activeSelf());
}

}  // namespace
}  // namespace sandtray::testing
