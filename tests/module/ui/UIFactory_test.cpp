/*
 * Checks the factory that makes screens, pools them by name and closes them. A request is mapped
 * through the alias table, answered from the pool if possible, and otherwise met by cloning a
 * template and attaching the class. Closing either destroys the screen or hides it, depending on
 * whether its name is in TestScreen::kept. The classes used are registered at the top, in the
 * namespace that encloses the tests.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/ui/UIFactory.h"
#include "tests/module/ui/TestScreens.h"
#include "tests/module/ui/UiFixture.h"

namespace sandtray {

// The screen classes of TestScreens.h.
SANDTRAY_REGISTER(TestScreen) {}
SANDTRAY_REGISTER(StateA) {}
SANDTRAY_REGISTER(StateB) {}
SANDTRAY_REGISTER(StateC) {}
SANDTRAY_REGISTER(PopupP) {}
SANDTRAY_REGISTER(PopupQ) {}
SANDTRAY_REGISTER(Orphan) {}
SANDTRAY_REGISTER(BareScreen) {}
SANDTRAY_REGISTER(StateMissing) {}
SANDTRAY_REGISTER(PopupMissing) {}
SANDTRAY_REGISTER(PlainScreen) {}
SANDTRAY_REGISTER(FakeLua) {}
SANDTRAY_REGISTER(FakeLuaState) {}

namespace testing {
namespace {

class UIFactoryTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Both sets are static and outlive a test, so names left by an earlier one would change which
    // screens are kept or appear destroyed here.
    TestScreen::kept.clear();
    TestScreen::destroyed.clear();
  }
};

// The alias is applied once at the start of a request; from there on "ShopV2" names the template,
// the script and the pool entry.
TEST_F(UIFactoryTest, AnAliasChoosesTemplateScriptAndPoolNameOnce) {
  auto binder = std::make_shared<FakeScriptBinder>();
  ScopedBinder scoped(binder);
  UIManager& manager = MainScene();
  UIFactory& factory = manager.Factory();
  factory.SetMapUI("Shop", "ShopV2");
  factory.SetMapUI("Shop", "Other");  // an existing alias is not replaced
  EXPECT_EQ(factory.GetMapUI("Shop"), "ShopV2");
  EXPECT_EQ(factory.GetMapUI("Cart"), "Cart");

  UIBaseInit* screen = factory.GetUI(FakeLuaState::StaticType(), "Shop");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetType().name, "FakeLuaState");
  EXPECT_EQ(screen->gameObject()->name(), "ShopV2(Clone)") << "made from the aliased template";
  EXPECT_THAT(binder->bridged, ::testing::ElementsAre("ShopV2"));
  EXPECT_EQ(screen->transform()->parent()->gameObject(), manager.UIRoot());
  EXPECT_EQ(factory.GetUIFromPool("ShopV2"), screen);
  // Asking again by the unaliased name leads to the same pool entry, and the script is not bound a
  // second time.
  EXPECT_EQ(factory.GetUI(FakeLuaState::StaticType(), "Shop"), screen);
  EXPECT_EQ(binder->bridged.size(), 1u);
  EXPECT_EQ(factory.poolSize(), 1u);
  // Two requests; only the first made the screen.
  const struct {
    const char* trace;
    int times;
  } traces[] = {{"rilan=====111>>>>Shop", 2}, {"rilan=====222>>>>ShopV2", 2}, {"rilan=====333>>>>ShopV2", 1},
                {"rilan=====444>>>>ShopV2", 1}};
  // The first trace carries the name asked for, the rest the aliased one. The first two are logged
  // on each request (2), the last two only when a screen is made (1).
  for (const auto& t : traces) EXPECT_EQ(Count(LogType::Log, t.trace), t.times) << t.trace;
}

TEST_F(UIFactoryTest, ClosingDestroysOrHidesAsTheScreenAsks) {
  UIFactory& factory = MainScene().Factory();
  // The same steps run for both kinds of closing, and keep itself serves as the expected value.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "destroyed");
    if (keep) TestScreen::kept.insert("StateA");
    UIBaseInit* first = factory.GetUI(StateA::StaticType(), "StateA");
    ASSERT_NE(first, nullptr);
    // The Ref turns false once the object is destroyed, so it can be tested where the raw pointer
    // could not.
    Ref<GameObject> firstObject(first->gameObject());
    // Read now, as the object may be gone when the two screens are compared.
    const std::int64_t firstId = firstObject->GetInstanceID();
    factory.DeleteUI("StateA");
    // An ordinary destruction takes effect only at the end of the frame.
    RunFrame();
    EXPECT_EQ(static_cast<bool>(firstObject), keep);
    if (keep) EXPECT_FALSE(firstObject->activeSelf());
    EXPECT_EQ(factory.poolSize(), keep ? 1u : 0u);
    UIBaseInit* second = factory.GetUI(StateA::StaticType(), "StateA");
    ASSERT_NE(second, nullptr);
    // The ids are equal exactly when the screen was kept; a destroyed one is replaced by a new
    // object with a new id.
    EXPECT_EQ(second->gameObject()->GetInstanceID() == firstId, keep);
    // The factory hands the kept screen back as it is; showing it is the manager's part.
    if (keep) EXPECT_FALSE(second->gameObject()->activeSelf());
    factory.DeleteUI("StateA", true);
    // With the name out of the set the next call can remove the entry, so each round ends with an
    // empty pool.
    TestScreen::kept.clear();
    factory.DeleteUI("StateA", true);
    EXPECT_EQ(factory.poolSize(), 0u);
  }
}

// When a class has no template, the factory walks to its base class and tries again, but still
// attaches the class that was asked for.
TEST_F(UIFactoryTest, ANativeClassWithoutATemplateUsesItsBaseClasssTemplate) {
  UIManager& manager = MainScene();
  UIBaseInit* screen = manager.Factory().GetUI(Orphan::StaticType(), "Orphan");
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->GetType().name, "Orphan");
  EXPECT_EQ(screen->gameObject()->name(), "TestScreen(Clone)");
  EXPECT_EQ(screen->gameObject()->GetComponents<TestScreen>().size(), 1u);
  // Each class tries the screen path and the item path.
  EXPECT_EQ(Count(LogType::Warning, "Clone UI Is Null!! Name : Orphan"), 2);
  // Found on the first path tried, hence no warning.
  EXPECT_EQ(Count(LogType::Warning, "Clone UI Is Null!! Name : TestScreen"), 0);
}

TEST_F(UIFactoryTest, MissingTemplatesPoolNothingAndStaleEntriesGo) {
  UIManager& manager = MainScene();
  UIFactory& factory = manager.Factory();
  EXPECT_EQ(factory.GetUI(StateMissing::StaticType(), "StateMissing"), nullptr);
  EXPECT_EQ(factory.poolSize(), 0u);
  // The walk goes from StateMissing over BareScreen to UIBaseInit, and each of the three misses
  // both paths, so each is named twice.
  for (const char* name : {"StateMissing", "BareScreen", "UIBaseInit"})
    EXPECT_EQ(Count(LogType::Warning, std::string("Clone UI Is Null!! Name : ") + name), 2) << name;
  EXPECT_EQ(Count(LogType::Warning, "Name : ComponentPool"), 0) << "the walk stops at the screen base";

  factory.DeleteUI("Nowhere");
  EXPECT_EQ(Count(LogType::Warning, "Delete UI Is Not Exist!! The UI Is : Nowhere"), 1);

  UIBaseInit* screen = factory.GetUI(StateB::StaticType(), "StateB");
  ASSERT_NE(screen, nullptr);
  // Destroyed behind the factory's back: the pool still counts the entry until somebody asks for
  // it by name.
  Object::DestroyImmediate(screen->gameObject());
  EXPECT_EQ(factory.poolSize(), 1u);
  factory.DeleteUI("StateB");  // the stale entry is dropped without a warning
  EXPECT_EQ(factory.poolSize(), 0u);
  // Still the one warning from "Nowhere", so the stale entry added none.
  EXPECT_EQ(Count(LogType::Warning, "Delete UI Is Not Exist"), 1);
  UIBaseInit* again = factory.GetUI(StateB::StaticType(), "StateB");
  ASSERT_NE(again, nullptr);
  Object::DestroyImmediate(again->gameObject());
  // A plain look into the pool also drops a stale entry and does not hand out the dead screen.
  EXPECT_EQ(factory.GetUIFromPool("StateB"), nullptr);
  EXPECT_EQ(factory.poolSize(), 0u);
}

}  // namespace
}  // namespace testing
}  // namespace sandtray
