/*
 * Checks the order in which a behaviour's hooks run as objects are created, activated, disabled,
 * updated and destroyed. Recorders append to one shared event list, so the order across several
 * objects can be compared too. A test sets up objects, often takes the list to drop the setup
 * events, then runs frames or changes state and compares what was added. Actions stored in a
 * recorder let a test act from inside a hook, such as destroying an object during Update. The last
 * test drives its own engine to check Ref.
 */
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/scene/Behaviour.h"
#include "platform/runtime/Application.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// Records every lifecycle hook as "label.Hook"; optional actions run inside hooks.
class LifeRecorder : public Behaviour {
  SANDTRAY_TYPE(LifeRecorder, Behaviour)

 public:
  static std::vector<std::string> events;
  // On an active object Awake runs inside AddComponent, before the caller has the pointer, so the
  // label has to be in place at construction.
  static std::string next_label;  // the label the next recorder is made with
  LifeRecorder() : label(next_label) {}
  std::string label;
  std::function<void(LifeRecorder&)> on_awake, on_start, on_update;

  void Awake() override {
    // The hook is recorded before its action runs, so events caused by the action come after it in
    // the list.
    Record("Awake");
    if (on_awake) on_awake(*this);
  }
  void OnEnable() override { Record("OnEnable"); }
  void Start() override {
    Record("Start");
    if (on_start) on_start(*this);
  }
  void Update() override {
    Record("Update");
    if (on_update) on_update(*this);
  }
  void LateUpdate() override { Record("LateUpdate"); }
  void OnDisable() override { Record("OnDisable"); }
  void OnDestroy() override { Record("OnDestroy"); }
  void OnApplicationPause(bool paused) override { Record(paused ? "Pause" : "Resume"); }

 private:
  void Record(const char* hook) { events.push_back(label + "." + hook); }
};
std::vector<std::string> LifeRecorder::events;
std::string LifeRecorder::next_label = "R";

SANDTRAY_REGISTER(LifeRecorder) {}

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class LifecycleTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    // The list is static and outlives a test, so events left by an earlier one must be dropped.
    LifeRecorder::events.clear();
    EngineTest::SetUp();
  }
  // Empties the list as it returns it, so an expectation sees just the events since the previous
  // call.
  std::vector<std::string> Take() { return std::exchange(LifeRecorder::events, {}); }
  LifeRecorder* Add(GameObject* go, std::string label) {
    LifeRecorder::next_label = std::move(label);
    auto* r = go->AddComponent<LifeRecorder>();
    LifeRecorder::next_label = "R";
    return r;
  }
};

TEST_F(LifecycleTest, ActiveObjectWakesAtOnceAndStartsBeforeFirstUpdate) {
  auto* go = GameObject::Create("A");
  auto* r = go->AddComponent<LifeRecorder>();
  EXPECT_THAT(Take(), ElementsAre("R.Awake", "R.OnEnable"));
  // Too late for Awake and OnEnable, which ran inside AddComponent under the default "R"; the
  // hooks from Start on use "A".
  r->label = "A";
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Start", "A.Update", "A.LateUpdate"));
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Update", "A.LateUpdate"));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnFirstActivationOnly) {
  auto* go = GameObject::Create("A");
  go->SetActive(false);
  go->AddComponent<LifeRecorder>();
  RunFrame();
  EXPECT_THAT(Take(), IsEmpty());

  go->SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("R.Awake", "R.OnEnable"));
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("R.Start", "R.Update", "R.LateUpdate"));

  go->SetActive(false);
  EXPECT_THAT(Take(), ElementsAre("R.OnDisable"));
  RunFrame();
  EXPECT_THAT(Take(), IsEmpty());

  go->SetActive(true);  // no second Awake or Start
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("R.OnEnable", "R.Update", "R.LateUpdate"));
}

TEST_F(LifecycleTest, ChildOfInactiveParentWaitsForParent) {
  auto* parent = GameObject::Create("P");
  auto* child = GameObject::Create("C");
  child->transform()->SetParent(parent->transform());
  parent->SetActive(false);
  Add(child, "C");
  EXPECT_FALSE(child->activeInHierarchy());
  EXPECT_TRUE(child->activeSelf());
  EXPECT_THAT(Take(), IsEmpty());
  Add(parent, "P");
  // Activation goes from parent to child, although the child's recorder was added first.
  parent->SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable"));
}

TEST_F(LifecycleTest, DisablingTheBehaviourStopsItsUpdates) {
  auto* r = Add(GameObject::Create("A"), "A");
  RunFrame();
  Take();
  r->SetEnabled(false);
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.OnDisable"));
  r->SetEnabled(true);
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.OnEnable", "A.Update", "A.LateUpdate"));
}

TEST_F(LifecycleTest, BehaviourDisabledBeforeStartStartsWhenEnabled) {
  auto* go = GameObject::Create("A");
  go->SetActive(false);
  auto* r = Add(go, "A");
  r->SetEnabled(false);
  // Awake depends on the object being active, not on the behaviour being enabled; OnEnable and
  // Start wait for both.
  go->SetActive(true);
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Awake"));
  r->SetEnabled(true);
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.OnEnable", "A.Start", "A.Update", "A.LateUpdate"));
}

TEST_F(LifecycleTest, DestroyDuringUpdateTakesEffectAtEndOfFrame) {
  auto* a = Add(GameObject::Create("A"), "A");
  Add(GameObject::Create("B"), "B");
  RunFrame();
  Take();
  // The raw pointer must not be used after the frame that destroys the object; the Ref can still
  // be tested then.
  Ref<LifeRecorder> handle(a);
  a->on_update = [](LifeRecorder& self) { Object::Destroy(self.gameObject()); };
  RunFrame();
  // The rest of the frame runs as usual, including the destroyed object's LateUpdate.
  EXPECT_THAT(Take(), ElementsAre("A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate", "A.OnDisable",
                                  "A.OnDestroy"));
  EXPECT_FALSE(handle);
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("B.Update", "B.LateUpdate"));
}

TEST_F(LifecycleTest, DestroyImmediateOfAnotherDuringUpdateSkipsIt) {
  auto* a = Add(GameObject::Create("A"), "A");
  auto* b = Add(GameObject::Create("B"), "B");
  RunFrame();
  Take();
  GameObject* b_object = b->gameObject();
  // A updates first, so B is destroyed before its turn and gets neither Update nor LateUpdate in
  // this frame.
  a->on_update = [b_object](LifeRecorder&) { Object::DestroyImmediate(b_object); };
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Update", "B.OnDisable", "B.OnDestroy", "A.LateUpdate"));
}

TEST_F(LifecycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  auto* a = Add(GameObject::Create("A"), "A");
  RunFrame();
  Take();
  a->on_update = [this](LifeRecorder& self) {
    Add(self.gameObject(), "N");
    // The action clears itself so that the next frame does not add another component.
    self.on_update = nullptr;
  };
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("A.Update", "N.Awake", "N.OnEnable", "A.LateUpdate"));
  RunFrame();
  EXPECT_THAT(Take(), ElementsAre("N.Start", "A.Update", "N.Update", "A.LateUpdate", "N.LateUpdate"));
}

TEST_F(LifecycleTest, DestroyingAComponentThatNeverWokeRunsNoHooks) {
  auto* go = GameObject::Create("A");
  go->SetActive(false);
  auto* r = Add(go, "A");
  // OnDisable and OnDestroy are owed only to a component that had its Awake, so both are left out
  // here.
  Object::DestroyImmediate(r);
  EXPECT_THAT(Take(), IsEmpty());
  EXPECT_EQ(go->GetComponent<LifeRecorder>(), nullptr);
}

TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndOthersStillRun) {
  auto* a = Add(GameObject::Create("A"), "A");
  Add(GameObject::Create("B"), "B");
  a->on_update = [](LifeRecorder&) { throw std::runtime_error("boom"); };
  Take();
  RunFrame();
  // A's LateUpdate still runs: an exception from Update neither disables the behaviour nor ends
  // the frame.
  EXPECT_THAT(Take(), ElementsAre("A.Start", "B.Start", "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"));
  ASSERT_EQ(LinesOf(LogType::Exception).size(), 1u);
  EXPECT_THAT(LinesOf(LogType::Exception)[0].message, ::testing::HasSubstr("boom"));
  EXPECT_THAT(LinesOf(LogType::Exception)[0].stack, ::testing::HasSubstr("Update of LifeRecorder on 'A'"));
}

TEST_F(LifecycleTest, DeactivatingFromAwakeStopsTheRestOfActivation) {
  auto* go = GameObject::Create("A");
  // The object is inactive during setup, so that on_awake is in place before Awake runs.
  go->SetActive(false);
  auto* first = Add(go, "A");
  Add(go, "B");
  first->on_awake = [](LifeRecorder& self) { self.gameObject()->SetActive(false); };
  // A's Awake deactivates the object, so A gets no OnEnable and B is not woken. The next
  // activation takes A up at OnEnable, without a second Awake, and then wakes B.
  go->SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("A.Awake"));
  first->on_awake = nullptr;
  go->SetActive(true);
  EXPECT_THAT(Take(), ElementsAre("A.OnEnable", "B.Awake", "B.OnEnable"));
}

TEST_F(LifecycleTest, DestroyingAParentDestroysTheWholeTree) {
  auto* parent = GameObject::Create("P");
  auto* child = GameObject::Create("C");
  child->transform()->SetParent(parent->transform());
  Add(parent, "P");
  Add(child, "C");
  Take();
  Ref<GameObject> child_ref(child);
  Object::DestroyImmediate(parent);
  EXPECT_FALSE(child_ref);
  // OnDisable runs through the tree from the parent down, and then OnDestroy from the child up, so
  // the parent's OnDestroy comes after its child's.
  EXPECT_THAT(Take(), ElementsAre("P.OnDisable", "C.OnDisable", "C.OnDestroy", "P.OnDestroy"));
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0u);
}

TEST_F(LifecycleTest, PauseReachesActiveBehavioursOnly) {
  Add(GameObject::Create("A"), "A");
  auto* off = GameObject::Create("B");
  Add(off, "B");
  off->SetActive(false);
  Take();
  Application::SetPaused(true);
  Application::SetPaused(true);  // no change, no second call
  Application::SetPaused(false);
  EXPECT_THAT(Take(), ElementsAre("A.Pause", "A.Resume"));
}

TEST(RefTest, ReadsNullOnceTheObjectIsDestroyed) {
  // With no fixture, the test starts the engine and must stop it too. The checks are EXPECT, not
  // ASSERT, so a failed one still reaches Engine::Stop.
  EngineSettings settings;
  settings.clock = std::make_unique<SimulatedClock>();
  Engine::Start(std::move(settings));
  auto* go = GameObject::Create("X");
  Ref<GameObject> a(go), b = a;
  Ref<Transform> t(go->transform());
  EXPECT_EQ(a.get(), go);
  Object::Destroy(go);
  EXPECT_TRUE(a) << "Destroy waits for the end of the frame";
  Engine::Current().RunFrame();
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_FALSE(t);
  // Stays true after the object is gone, although the reference itself now reads false.
  EXPECT_TRUE(a.was_set());
  Engine::Stop();
}

}  // namespace
}  // namespace sandtray
