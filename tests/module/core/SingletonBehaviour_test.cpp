/*
 * Checks that a component service built on SingletonBehaviour is made on first use, stays a single
 * object through repeated calls and scene loads, and does not come back once destroyed until a new
 * engine starts. ProbeService is the service under test: its Awake and OnDestroy write what they
 * see into static fields, which outlive any one instance or engine. The fixture clears those
 * fields before it starts the engine, and the tests compare them with the number of live root
 * objects that carry the service's name.
 */
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "module/core/SingletonBehaviour.h"
#include "platform/runtime/Clock.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// A component service that records what it sees while it is being created and destroyed.
class ProbeService : public SingletonBehaviour<ProbeService> {
  SANDTRAY_TYPE(ProbeService, SingletonBehaviour<ProbeService>)

 public:
  // Goes on counting over an engine restart, so a service made once in each of two engines reads
  // 2.
  static inline int awakes = 0;
  // Tells a null that Awake really read from Instance apart from the null that instance_in_awake
  // starts with.
  static inline bool awake_read_instance = false;
  static inline ProbeService* instance_in_awake = nullptr;
  static inline std::function<void()> on_destroy;

  // Lets the tests ask whether the service exists without calling Instance, which would create it.
  static bool Created() { return IsCreated(); }

  void Awake() override {
    ++awakes;
    instance_in_awake = Instance();
    awake_read_instance = true;
  }
  void OnDestroy() override {
    // Calling an empty std::function throws std::bad_function_call, and most tests set no hook.
    if (on_destroy) on_destroy();
  }
};

SANDTRAY_REGISTER(ProbeService) {}

namespace {

// Counts over the loaded scenes rather than the active one, because the service lives in the
// DontDestroyOnLoad scene. Roots already being destroyed are left out, so a dying object is not
// taken for a duplicate.
int CountRootsNamed(const std::string& name) {
  int count = 0;
  for (Scene* scene : SceneManager::LoadedScenes())
    for (GameObject* root : scene->GetRootGameObjects())
      if (root->name() == name && !root->destroying()) ++count;
  return count;
}

class SingletonBehaviourTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    // Reset before the engine starts, so that a service made during start-up would already count
    // from zero.
    ProbeService::awakes = 0;
    ProbeService::awake_read_instance = false;
    ProbeService::instance_in_awake = nullptr;
    ProbeService::on_destroy = nullptr;
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    // Cleared after the engine is down: a hook still runs if the teardown destroys the service,
    // but does not reach the next test.
    ProbeService::on_destroy = nullptr;
  }
};

TEST_F(SingletonBehaviourTest, FirstInstanceCreatesTheServiceAndLaterCreateInstanceMakesNoSecond) {
  EXPECT_FALSE(ProbeService::Created());
  ProbeService* service = ProbeService::Instance();
  ASSERT_NE(service, nullptr);
  EXPECT_TRUE(ProbeService::Created());
  EXPECT_EQ(service->gameObject()->name(), "ProbeService");
  EXPECT_TRUE(service->gameObject()->activeInHierarchy());
  EXPECT_EQ(service->gameObject()->scene(), &SceneManager::DontDestroyOnLoadScene());

  ProbeService::CreateInstance();
  ProbeService::CreateInstance();
  EXPECT_EQ(CountRootsNamed("ProbeService"), 1);
  EXPECT_EQ(ProbeService::awakes, 1);
  EXPECT_EQ(ProbeService::Instance(), service);
  EXPECT_FALSE(ProbeService::CanAddInstance());
  EXPECT_TRUE(logs.empty()) << logs.front().message;
}

TEST_F(SingletonBehaviourTest, CreateInstanceTwiceLeavesOneObject) {
  ProbeService::CreateInstance();
  ProbeService::CreateInstance();
  EXPECT_EQ(CountRootsNamed("ProbeService"), 1);
  EXPECT_EQ(ProbeService::awakes, 1);
  ASSERT_NE(ProbeService::Instance(), nullptr);
  EXPECT_EQ(CountRootsNamed("ProbeService"), 1);
}

TEST_F(SingletonBehaviourTest, InstanceReadInsideItsOwnAwakeIsNullAndMakesNoSecondObject) {
  ProbeService* service = ProbeService::Instance();
  EXPECT_TRUE(ProbeService::awake_read_instance);
  EXPECT_EQ(ProbeService::instance_in_awake, nullptr);
  EXPECT_NE(service, nullptr);
  EXPECT_EQ(ProbeService::awakes, 1);
  EXPECT_EQ(CountRootsNamed("ProbeService"), 1);
}

TEST_F(SingletonBehaviourTest, ServiceSurvivesASceneLoadAndInstanceReturnsTheSameComponent) {
  SceneManager::AddSceneProvider([](std::string_view name, SceneSource& out) {
    if (name != "Stage") return false;
    out.text = R"({"objects": [{"name": "Floor"}]})";
    out.origin = "Stage (test)";
    return true;
  });
  // An ordinary object in the old scene, there to show that the load really clears that scene
  // while the service stays.
  GameObject::Create("Leftover");
  ProbeService* service = ProbeService::Instance();

  ASSERT_TRUE(SceneManager::LoadScene("Stage"));
  RunFrame();

  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Stage");
  EXPECT_EQ(CountRootsNamed("Leftover"), 0);
  EXPECT_EQ(CountRootsNamed("Floor"), 1);
  EXPECT_EQ(CountRootsNamed("ProbeService"), 1);
  EXPECT_EQ(ProbeService::Instance(), service);
  EXPECT_TRUE(Object::IsAlive(service));
  EXPECT_EQ(ProbeService::awakes, 1);
}

TEST_F(SingletonBehaviourTest, DestroyedServiceReadsAsNullAndIsNotMadeAgain) {
  ProbeService* service = ProbeService::Instance();
  Object::Destroy(service->gameObject());
  // Destroy is not immediate, so a frame has to pass before the object is gone.
  RunFrame();

  EXPECT_EQ(ProbeService::Instance(), nullptr);
  EXPECT_EQ(CountRootsNamed("ProbeService"), 0);
  EXPECT_EQ(ProbeService::awakes, 1);
}

TEST_F(SingletonBehaviourTest, EngineStopEndsTheServiceAndANewEngineCreatesItAnew) {
  ProbeService::Instance();
  // A service that reads Instance while the engine is stopping must not bring itself back.
  ProbeService::on_destroy = [] { ProbeService::Instance(); };
  Engine::Stop();
  // Still 1 although the hook called Instance during the stop, so no second service was awakened.
  EXPECT_EQ(ProbeService::awakes, 1);
  EXPECT_THROW(ProbeService::Instance(), std::logic_error);
  ProbeService::on_destroy = nullptr;

  EngineSettings settings;
  // The second engine gets directories of its own, apart from those the fixture gave the first.
  settings.persistent_data_path = (m_root / "persistent2").string();
  settings.temporary_cache_path = (m_root / "cache2").string();
  settings.package_path = SANDTRAY_TEST_PACKAGE;
  settings.clock = std::make_unique<SimulatedClock>(1.0 / 30.0);
  Engine::Start(std::move(settings));

  EXPECT_FALSE(ProbeService::Created());
  ProbeService* again = ProbeService::Instance();
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(Object::IsAlive(again));
  EXPECT_EQ(ProbeService::awakes, 2);
  EXPECT_EQ(CountRootsNamed("ProbeService"), 1);
}

}  // namespace
}  // namespace sandtray
