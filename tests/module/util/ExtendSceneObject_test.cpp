/*
 * Checks the get-or-add helpers for a GameObject and for a Component, in their template and
 * runtime-type forms, on two registered component types of which one derives from the other. The
 * first request creates the component, and later requests through either helper must return that
 * same pointer. A null owner must give null and an error in the log that the engine fixture
 * records.
 */
#include "module/util/ExtendSceneObject.h"

#include <gtest/gtest.h>

#include "module/util/ExtendComponent.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

class CounterPart : public Behaviour {
  SANDTRAY_TYPE(CounterPart, Behaviour)

 public:
  void Awake() override { ++awakened; }
  // Counts Awake calls, so a test can tell that the new component was woken once before the helper
  // returned it.
  int awakened = 0;
};

class SpecialCounterPart : public CounterPart {
  SANDTRAY_TYPE(SpecialCounterPart, CounterPart)
};

SANDTRAY_REGISTER(CounterPart) {}
SANDTRAY_REGISTER(SpecialCounterPart) {}

namespace {

using GetOrAddComponentTest = testing::EngineTest;

TEST_F(GetOrAddComponentTest, AddsOnlyWhenAbsent) {
  GameObject* go = GameObject::Create("holder");
  CounterPart* first = ExtendSceneObject::GetOrAddComponent<CounterPart>(go);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->awakened, 1);
  EXPECT_EQ(ExtendSceneObject::GetOrAddComponent<CounterPart>(go), first);
  EXPECT_EQ(ExtendComponent::GetOrAddComponent<CounterPart>(go->transform()), first);
  EXPECT_EQ(ExtendSceneObject::GetOrAddComponent(go, CounterPart::StaticType()), first);
  // The owner may be the sought component itself; the lookup then finds it on its own GameObject.
  EXPECT_EQ(ExtendComponent::GetOrAddComponent(first, CounterPart::StaticType()), first);
  EXPECT_EQ(go->GetComponents<CounterPart>().size(), 1u);
}

TEST_F(GetOrAddComponentTest, ADerivedComponentCountsAsPresent) {
  GameObject* go = GameObject::Create("holder");
  auto* special = go->AddComponent<SpecialCounterPart>();
  EXPECT_EQ(ExtendSceneObject::GetOrAddComponent<CounterPart>(go), special);
  EXPECT_EQ(ExtendSceneObject::GetOrAddComponent(go, CounterPart::StaticType()), special);

  // The reverse does not hold: a base component does not satisfy a request for the derived type,
  // so a second one is added. Both count as CounterPart, hence 2.
  GameObject* other = GameObject::Create("other");
  other->AddComponent<CounterPart>();
  Component* added = ExtendComponent::GetOrAddComponent(other->transform(), SpecialCounterPart::StaticType());
  ASSERT_NE(added, nullptr);
  EXPECT_TRUE(added->IsA(SpecialCounterPart::StaticType()));
  EXPECT_EQ(other->GetComponents<CounterPart>().size(), 2u);
}

TEST_F(GetOrAddComponentTest, NullOwnerIsReported) {
  EXPECT_EQ(ExtendSceneObject::GetOrAddComponent<CounterPart>(nullptr), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "ExtendSceneObject.GetOrAddComponent: the object is null"));
  EXPECT_EQ(ExtendComponent::GetOrAddComponent(nullptr, CounterPart::StaticType()), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "ExtendComponent.GetOrAddComponent: the component is null (type CounterPart)"));
}

}  // namespace
}  // namespace sandtray
