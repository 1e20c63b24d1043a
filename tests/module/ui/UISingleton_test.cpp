/*
 * Checks that a singleton screen is created on first access, keeps its object across a scene load,
 * and is not made again once that object is destroyed. The awake counter is static and outlives an
 * engine run, so each test zeroes it before asking for the instance.
 */
#include <gtest/gtest.h>

#include "module/ui/UISingleton.h"
#include "platform/scene/SceneManager.h"
#include "tests/module/ui/UiFixture.h"

namespace sandtray {

// A screen that exists once.
class SingleBar final : public UISingleton<SingleBar> {
  SANDTRAY_TYPE(SingleBar, UISingleton<SingleBar>)

 public:
  void Awake() override { ++awakes; }
  static inline int awakes = 0;
};
SANDTRAY_REGISTER(SingleBar) {}

namespace testing {
namespace {

class UISingletonTest : public UiTest {};

TEST_F(UISingletonTest, MadeOnceOnItsOwnObjectThatSurvivesSceneLoads) {
  SingleBar::awakes = 0;
  EXPECT_EQ(SingleBar::StaticType().base, &UIBaseInit::StaticType());
  SingleBar* bar = SingleBar::Instance();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->gameObject()->name(), "SingleBar");
  EXPECT_EQ(SingleBar::Instance(), bar);
  // An explicit create while the instance exists must not add a second Awake, so the count stays
  // at 1.
  SingleBar::CreateInstance();
  EXPECT_EQ(SingleBar::awakes, 1);
  ASSERT_TRUE(SceneManager::LoadScene("Elsewhere"));
  EXPECT_EQ(SingleBar::Instance(), bar) << "survives the scene load";
  Object::DestroyImmediate(bar->gameObject());
  EXPECT_EQ(SingleBar::Instance(), nullptr) << "not made again";
  EXPECT_EQ(SingleBar::awakes, 1);
}

// A later engine run makes its own.
TEST_F(UISingletonTest, EachEngineRunMakesItsOwn) {
  SingleBar::awakes = 0;
  ASSERT_NE(SingleBar::Instance(), nullptr);
  EXPECT_EQ(SingleBar::awakes, 1);
}

}  // namespace
}  // namespace testing
}  // namespace sandtray
