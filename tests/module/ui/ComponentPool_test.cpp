/*
 * Checks how ComponentPool finds a component from a start object: which of the object itself, its
 * parents and its children are searched, when a hit is reused, and what a miss logs. The tests
 * work on one three-level chain of objects with the pool on the topmost one. The template form and
 * the form taking a type are both exercised, because each keeps its own cache.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/core/ComponentPool.h"
#include "module/ui/IUIRefresh.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// A component that is found through an interface, not a registered type.
class RefreshProbe final : public Behaviour, public IUIRefresh {
  SANDTRAY_TYPE(RefreshProbe, Behaviour)

 public:
  void Refresh(const ValueList& data) override { refreshed = data.size(); }
  std::size_t refreshed = 0;
};
SANDTRAY_REGISTER(RefreshProbe) {}

namespace testing {
namespace {

class ComponentPoolTest : public ModuleTest {
 protected:
  void SetUp() override {
    ModuleTest::SetUp();
    // top (the pool) > middle > bottom
    top = GameObject::CreateUI("Top");
    middle = GameObject::CreateUI("Middle");
    bottom = GameObject::CreateUI("Bottom");
    middle->transform()->SetParent(top->transform());
    bottom->transform()->SetParent(middle->transform());
    pool = top->AddComponent<ComponentPool>();
  }
  GameObject *top = nullptr, *middle = nullptr, *bottom = nullptr;
  ComponentPool* pool = nullptr;
};

TEST_F(ComponentPoolTest, FlagsChooseWhereTheSearchLooks) {
  struct Case {
    const char* where;  // the object carrying the Image
    // Which places to search, counted from Middle, the start object in every case.
    bool self, parent, child;
    bool found;
  } cases[] = {
      {"Middle", true, false, false, true},  {"Top", true, false, false, false},
      {"Top", false, true, false, true},     {"Bottom", false, true, false, false},
      {"Bottom", false, false, true, true},  {"Top", false, false, true, false},
      {"Bottom", true, true, false, false},  {"Top", false, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.where) + " self=" + std::to_string(c.self) + " parent=" + std::to_string(c.parent) +
                 " child=" + std::to_string(c.child));
    GameObject* holder = GameObject::Find(c.where);
    ASSERT_NE(holder, nullptr);
    Image* image = holder->AddComponent<Image>();
    auto* fresh = top->AddComponent<ComponentPool>();  // a cache of its own for every case
    EXPECT_EQ(fresh->Get(Image::StaticType(), middle, c.self, c.parent, c.child), c.found ? image : nullptr);
    EXPECT_EQ(fresh->Get<Image>(middle, c.self, c.parent, c.child), c.found ? image : nullptr);
    // The chain is reused by the next case: an Image left on Middle from the first case would turn
    // the second one's expected null into a hit.
    Object::DestroyImmediate(image);
    Object::DestroyImmediate(fresh);
  }
}

TEST_F(ComponentPoolTest, CachedHitsAreKeptUntilTheComponentDies) {
  Image* far = top->AddComponent<Image>();
  EXPECT_EQ(pool->Get<Image>(bottom, true, true, false), far);
  // A nearer one added later is not seen, and neither are the flags of the later call.
  Image* near = bottom->AddComponent<Image>();
  // The start object and the component type match the first call, so far is returned although the
  // flags now cover only bottom, which carries near.
  EXPECT_EQ(pool->Get<Image>(bottom, true, false, false), far);
  EXPECT_EQ(pool->Get(Image::StaticType(), bottom, true, false, false), near) << "typed and template caches are apart";
  // Destroyed: searched again, and the new result is cached.
  Object::DestroyImmediate(far);
  EXPECT_EQ(pool->Get<Image>(bottom, true, true, false), near);
  // This Image sits on bottom's parent, yet the next call, which asks for parents only, still gets
  // the cached near.
  Image* again = middle->AddComponent<Image>();
  (void)again;
  EXPECT_EQ(pool->Get<Image>(bottom, false, true, false), near);
  // No start object: none, without a log line.
  EXPECT_EQ(pool->Get<Image>(nullptr, true, true, true), nullptr);
  EXPECT_FALSE(Logged(LogType::Error, ""));
}

TEST_F(ComponentPoolTest, MissesLogEveryTimeAndCacheNothing) {
  EXPECT_EQ(pool->Get(Text::StaticType(), middle, true, true, true), nullptr);
  EXPECT_EQ(pool->Get<Text>(middle, true, true, true), nullptr);
  EXPECT_EQ(pool->Get<IUIRefresh>(middle, true, false, false), nullptr);
  auto errors = LinesOf(LogType::Error);
  // Stops here on a wrong count, because the lines below index the list.
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].message, "Middle has no Component, Text is null");
  EXPECT_EQ(errors[1].message, "Middle has no Component, Text is null");
  EXPECT_EQ(errors[2].message, "Middle has no Component, IUIRefresh is null");
  // The same start and type missed before; had that null been kept, the new Text would not be
  // found.
  Text* text = bottom->AddComponent<Text>();
  EXPECT_EQ(pool->Get<Text>(middle, false, false, true), text);
}

TEST_F(ComponentPoolTest, InterfacesAreFoundAndInactiveObjectsAreNotSearched) {
  auto* probe = bottom->AddComponent<RefreshProbe>();
  // The probe is two levels below top, so the child search goes deeper than direct children.
  EXPECT_EQ(pool->Get<IUIRefresh>(top, false, false, true), probe);
  EXPECT_EQ(pool->Get<IUIRefresh>(true, false, true), probe) << "the pool's own object";
  bottom->AddComponent<Image>();
  // Image has not been asked for in this test, so no cached hit can hide the effect of switching
  // bottom off.
  bottom->SetActive(false);
  EXPECT_EQ(pool->Get<Image>(middle, false, false, true), nullptr);
}

}  // namespace
}  // namespace testing
}  // namespace sandtray
