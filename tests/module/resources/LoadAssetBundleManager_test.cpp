/*
 * Checks the cache that loads assets by short name out of bundles, and when those bundles are
 * opened, shared and closed again. Each test registers bundles with Add, writes the dependency and
 * version files with Ship and only then calls Cache, which runs frames until the bundle manager
 * has read them. Synchronous loads are checked at once, while asynchronous ones need further
 * frames to finish. UI state changes are played by calling the cache's change handlers directly.
 * The outcome is read from the open bundles, the per-state groups and the log.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/resources/BundleUnloadManager.h"
#include "module/resources/LoadAssetBundleManager.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/scene/GameObject.h"
#include "tests/module/resources/BundleFixture.h"

namespace sandtray::testing {
namespace {

class LoadAssetBundleManagerTest : public BundleTest {
 protected:
  LoadAssetBundleManager& Cache() {
    Manager();
    return *LoadAssetBundleManager::Instance();
  }
  // Takes the asset path and hashes it, whereas the loads take the short name: "UI/Atlas.txt"
  // here, "atlas.txt" there.
  static bool Loaded(const std::string& path) { return LoadAssetBundleManager::IsBundleLoaded(BundleFullName(path)); }
  // Counts what the engine has open rather than what the cache believes it holds, so a bundle the
  // cache had lost track of would still show.
  static int OpenBundles() { return static_cast<int>(AssetBundle::GetAllLoadedAssetBundles().size()); }
};

TEST_F(LoadAssetBundleManagerTest, RepeatedLoadsGiveTheSameObjectAndOpenOnce) {
  Add("Scripts/Main.lua.bytes", {}, AssetFormat::Bytes, "print('main')");
  Ship();
  LoadAssetBundleManager& cache = Cache();
  auto* first = cache.Load<TextAsset>("Main.lua.bytes");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->text(), "print('main')");
  auto* second = cache.Load<TextAsset>("main.LUA.bytes");  // short names are lower-cased
  EXPECT_EQ(second, first);
  EXPECT_EQ(OpenBundles(), 1);
}

TEST_F(LoadAssetBundleManagerTest, DependenciesLoadFirstAndCyclesEnd) {
  Add("UI/Panel.prefab", {"UI/Atlas.txt", "UI/Shared.txt"}, AssetFormat::Prefab, R"({"name": "Panel"})");
  Add("UI/Atlas.txt", {"UI/Shared.txt"});
  Add("UI/Shared.txt", {"UI/Panel.prefab"});  // back to the first: a cycle
  Ship();
  LoadAssetBundleManager& cache = Cache();
  // Panel needs Atlas and Shared, Atlas needs Shared, and Shared needs Panel again. Shared is
  // reached twice and Panel comes round once more, yet three distinct bundles may give only three
  // open ones.
  EXPECT_NE(cache.Load<GameObject>("Panel.prefab"), nullptr);
  EXPECT_TRUE(Loaded("UI/Atlas.txt"));
  EXPECT_TRUE(Loaded("UI/Shared.txt"));
  EXPECT_EQ(OpenBundles(), 3);
  // The load named no state, so it belongs to the initial "Default"; leaving that must close all
  // three bundles and drop their entries.
  cache.OnBeforeChange("Default", "Next");
  EXPECT_EQ(OpenBundles(), 0);
  EXPECT_EQ(LoadAssetBundleManager::modelCount(), 0u);
  EXPECT_FALSE(Logged(LogType::Error, ""));
}

TEST_F(LoadAssetBundleManagerTest, LeavingAStateUnloadsWhatItLoaded) {
  Add("UI/A.txt", {"UI/Dep.txt"});
  Add("UI/Dep.txt");
  Add("UI/B.txt");
  Ship();
  LoadAssetBundleManager& cache = Cache();
  cache.OnBeforeChange("Default", "A");  // "A" is being opened
  ASSERT_NE(cache.Load<TextAsset>("a.txt"), nullptr);
  // The group lists only the bundle that was asked for. Dep is not in it, yet has to go when A is
  // left.
  EXPECT_EQ(LoadAssetBundleManager::GroupOf("A"), std::vector<std::string>{BundleFullName("UI/A.txt")});
  cache.OnAfterChange("Default", "A", nullptr);
  cache.OnBeforeChange("A", "B");
  // Loaded between the two handlers of the change, so it counts for B, the state being entered,
  // and stays open while A's bundles go.
  ASSERT_NE(cache.Load<TextAsset>("b.txt"), nullptr);
  cache.OnAfterChange("A", "B", nullptr);
  EXPECT_FALSE(Loaded("UI/A.txt"));
  EXPECT_FALSE(Loaded("UI/Dep.txt")) << "a dependency goes with the bundle that needed it";
  EXPECT_TRUE(Loaded("UI/B.txt"));
  // Leaving a state that asked for nothing, or one already left, changes nothing.
  cache.OnBeforeChange("C", "D");
  cache.OnBeforeChange("A", "D");
  EXPECT_TRUE(Loaded("UI/B.txt"));
  // Asked for again, the bundle loads anew.
  ASSERT_NE(cache.Load<TextAsset>("a.txt"), nullptr);
  EXPECT_TRUE(Loaded("UI/A.txt"));
}

TEST_F(LoadAssetBundleManagerTest, ABundleOfTwoStatesLoadsAgainAfterTheFirstIsLeft) {
  Add("UI/Common.txt");
  Ship();
  LoadAssetBundleManager& cache = Cache();
  // Both states' loads must have finished (their handlers ran) before the first is left; the
  // bundle itself may be open a frame earlier, while the second load still waits.
  int finished = 0;
  // Both loads name their state, so one bundle enters the groups of S1 and S2.
  cache.LoadAsync("common.txt", "S1", [&] { ++finished; });
  cache.LoadAsync("common.txt", "S2", [&] { ++finished; });
  RunUntil([&] { return finished == 2; });
  ASSERT_TRUE(Loaded("UI/Common.txt"));
  // Leaving S1 closes the bundle although S2 asked for it too, so S2 has to load it again, as it
  // does below.
  cache.OnBeforeChange("S1", "X");
  EXPECT_FALSE(Loaded("UI/Common.txt"));
  bool done = false;
  cache.LoadAsync("common.txt", "S2", [&] { done = true; });
  RunUntil([&] { return done; });
  EXPECT_TRUE(Loaded("UI/Common.txt"));
  cache.OnBeforeChange("S2", "X");
  EXPECT_FALSE(Loaded("UI/Common.txt"));
  EXPECT_EQ(OpenBundles(), 0);
}

TEST_F(LoadAssetBundleManagerTest, HeldBundlesSurviveStateChangesUntilClearCache) {
  // Stored as text under an atlas name: holding goes by the asset name, so the test needs no real
  // sprites.
  Add("UI/Atlas/common.spriteatlas", {}, AssetFormat::Text, "atlas stand-in");
  Add("UI/other.txt");
  Ship();
  LoadAssetBundleManager& cache = Cache();
  cache.AddHoldCacheAsset("common.spriteatlas");
  // The repeated call checks that a duplicate adds no second entry.
  cache.AddHoldCacheAsset("common.spriteatlas");
  EXPECT_EQ(LoadAssetBundleManager::holdCache().size(), 1u);
  auto* held = cache.Load<TextAsset>("common.spriteatlas");
  auto* other = cache.Load<TextAsset>("other.txt");
  ASSERT_TRUE(held && other);
  // Three changes in a row, each leaving the state that NextStatusUI() reports, so the chain also
  // leaves the one the two loads were counted for. The held bundle must outlast all of them.
  for (const char* next : {"A", "B", "Default"}) cache.OnBeforeChange(cache.NextStatusUI(), next);
  EXPECT_TRUE(Loaded("UI/Atlas/common.spriteatlas"));
  EXPECT_FALSE(Loaded("UI/other.txt"));
  EXPECT_TRUE(Object::IsAlive(other)) << "a state change keeps the objects taken out";
  LoadAssetBundleManager::ClearCache();
  EXPECT_FALSE(Loaded("UI/Atlas/common.spriteatlas"));
  EXPECT_FALSE(Object::IsAlive(held)) << "ClearCache unloads the objects too";
  EXPECT_EQ(OpenBundles(), 0);
  // ClearCache closes held bundles but keeps the hold list, so the name need not be added again.
  EXPECT_EQ(LoadAssetBundleManager::holdCache().size(), 1u);
}

TEST_F(LoadAssetBundleManagerTest, OneAssetEntryPerTypeName) {
  Add("UI/Icon.png", {}, AssetFormat::Image, Image(".png"));
  Ship();
  LoadAssetBundleManager& cache = Cache();
  auto* texture = cache.Load<Texture2D>("icon.png");
  // One image bundle serves both types. The texture already cached under this name must not answer
  // a request for a sprite, and no second open is needed.
  auto* sprite = cache.Load<Sprite>("icon.png");
  ASSERT_TRUE(texture && sprite);
  EXPECT_EQ(cache.Load<Sprite>("icon.png"), sprite);
  EXPECT_EQ(cache.Load<TextAsset>("icon.png"), nullptr) << "no asset of that type";
  EXPECT_EQ(OpenBundles(), 1);
}

TEST_F(LoadAssetBundleManagerTest, UnknownNamesAndUnopenableBundles) {
  Add("UI/gone.txt");
  Ship();
  // Removed after Ship, so the record still lists the bundle while opening its file must fail.
  std::filesystem::remove(shipped() / BundleFullName("UI/gone.txt"));
  LoadAssetBundleManager& cache = Cache();
  EXPECT_EQ(cache.Load<TextAsset>("nothing.txt"), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "加载AB资源失败, 错误AssetName: nothing.txt"));
  bool called = false;
  cache.LoadAsync("nothing-either.txt", [&] { called = true; });
  cache.LoadAsync<TextAsset>("nothing-either.txt", [&](TextAsset*) { called = true; });
  // That a handler does not run can only be shown by letting a fixed number of frames pass. Each
  // of the two overloads logs its own error instead.
  RunFrames(10);
  EXPECT_FALSE(called);
  EXPECT_EQ(Count(LogType::Error, "加载AB资源失败, 错误AssetName: nothing-either.txt"), 2);
  // A listed bundle whose file cannot be opened is tried once; later loads give nothing.
  EXPECT_EQ(cache.Load<TextAsset>("gone.txt"), nullptr);
  // Taken after the first failed load, which may log; the two loads that follow must leave the
  // number unchanged.
  const std::size_t errors = LinesOf(LogType::Error).size();
  EXPECT_EQ(cache.Load<TextAsset>("gone.txt"), nullptr);
  // A non-null marker, not a real object: only a handler that really received null can turn it
  // into nullptr. It must never be dereferenced.
  TextAsset* async = reinterpret_cast<TextAsset*>(1);
  cache.LoadAsync<TextAsset>("gone.txt", [&](TextAsset* asset) {
    called = true;
    async = asset;
  });
  RunUntil([&] { return called; });
  EXPECT_TRUE(called);
  EXPECT_EQ(async, nullptr);
  EXPECT_EQ(LinesOf(LogType::Error).size(), errors);
}

TEST_F(LoadAssetBundleManagerTest, AsyncLoadsDependenciesOneAfterAnotherThenCallsBack) {
  Add("UI/Top.txt", {"UI/Mid.txt"}, AssetFormat::Text, "top");
  Add("UI/Mid.txt", {"UI/Low.txt"});
  Add("UI/Low.txt");
  Ship();
  LoadAssetBundleManager& cache = Cache();
  std::vector<bool> seenAtCallback;
  TextAsset* got = nullptr;
  cache.LoadAsync<TextAsset>("top.txt", "Home", [&](TextAsset* asset) {
    got = asset;
    // The snapshot is taken inside the handler, since a check after the wait could not tell
    // whether the dependencies were ready when the handler ran.
    seenAtCallback = {Loaded("UI/Low.txt"), Loaded("UI/Mid.txt"), Loaded("UI/Top.txt")};
  });
  // No frame has run since LoadAsync returned, so not even the deepest dependency may be loaded
  // yet.
  EXPECT_FALSE(Loaded("UI/Low.txt"));
  RunUntil([&] { return got != nullptr; });
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->text(), "top");
  EXPECT_EQ(seenAtCallback, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(LoadAssetBundleManager::GroupOf("Home"), std::vector<std::string>{BundleFullName("UI/Top.txt")});
  // Afterwards synchronous loads are answered from the maps.
  EXPECT_EQ(cache.Load<TextAsset>("top.txt"), got);
  EXPECT_EQ(OpenBundles(), 3);
}

TEST_F(LoadAssetBundleManagerTest, BundlesUnloadedByTheEngineOpenAgain) {
  Add("UI/a.txt", {}, AssetFormat::Text, "alpha");
  Ship();
  LoadAssetBundleManager& cache = Cache();
  ASSERT_NE(cache.Load<TextAsset>("a.txt"), nullptr);
  // Adding the component closes the open bundles without the test telling the cache. The next load
  // must give a usable asset again rather than rely on the closed bundle.
  GameObject::Create("unloader")->AddComponent<BundleUnloadManager>();
  EXPECT_EQ(OpenBundles(), 0);
  auto* again = cache.Load<TextAsset>("a.txt");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->text(), "alpha");
}

}  // namespace
}  // namespace sandtray::testing
