#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "module/core/DataTips.h"
#include "module/core/Pool.h"
#include "module/core/PoolObject.h"
#include "module/core/ResourceManager.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

// A package of its own with one built-in template, "Cell", carrying a field the copies must keep.
class PoolTest : public testing::ModuleTest {
 protected:
  void Configure(EngineSettings& settings) override {
    settings.package_path = (m_root / "package").string();
    testing::WriteFile(m_root / "package/Resources/Cell.prefab.json",
                       R"({"name": "Cell", "components": [{"type": "DataTips", "fields": {"prefabID": "cell-7"}}]})");
  }
  void SetUp() override {
    ResourceManager::SetTemplateMaker({});
    ModuleTest::SetUp();
  }
  void TearDown() override {
    ModuleTest::TearDown();
    ResourceManager::SetTemplateMaker({});
  }

  // A detached template object with a DataTips, as a test's own model.
  static GameObject* Model(const std::string& id) {
    GameObject* go = GameObject::Create("Model");
    go->AddComponent<DataTips>()->prefabID = id;
    return go;
  }
};

TEST_F(PoolTest, GrowthFollowsTheInflationTypeAndKeepsTheLastCopyAsModel) {
  struct Case {
    PoolInflationType type;
    int initial;
    int handOuts;
    int restingAfter;
    int inUseAfter;
  };
  // INCREMENT from 0: 2 resting; one hand-out leaves 1; the next adds one copy before popping.
  // DOUBLE with 1 resting and 5 in use: the next hand-out adds 6 copies, then pops one.
  const std::vector<Case> cases = {
      {PoolInflationType::INCREMENT, 0, 0, 2, 0}, {PoolInflationType::INCREMENT, 0, 1, 1, 1},
      {PoolInflationType::INCREMENT, 0, 2, 1, 2}, {PoolInflationType::INCREMENT, 3, 0, 4, 0},
      {PoolInflationType::INCREMENT, -4, 0, 2, 0}, {PoolInflationType::DOUBLE, 5, 5, 1, 5},
      {PoolInflationType::DOUBLE, 5, 6, 6, 6},
  };
  for (const Case& c : cases) {
    GameObject* root = GameObject::Create("Root");
    Pool pool("Cell", Model("m"), root, c.initial, c.type);
    std::vector<GameObject*> out;
    for (int i = 0; i < c.handOuts; ++i) out.push_back(pool.NextAvailableObject(true));
    SCOPED_TRACE(::testing::Message() << "type " << int(c.type) << " initial " << c.initial << " hand-outs " << c.handOuts);
    EXPECT_EQ(pool.Resting(), c.restingAfter);
    EXPECT_EQ(pool.InUse(), c.inUseAfter);
    for (GameObject* go : out) {
      ASSERT_NE(go, nullptr);
      EXPECT_TRUE(go->activeSelf());
      EXPECT_FALSE(go->GetComponent<PoolObject>()->isPooled);
      EXPECT_EQ(go->GetComponent<DataTips>()->prefabID, "m");
    }
    // Every resting copy is an inactive "Cell" under the pool's root "CellPool" under `root`.
    GameObject* poolRoot = pool.Root();
    ASSERT_NE(poolRoot, nullptr);
    EXPECT_EQ(poolRoot->name(), "CellPool");
    EXPECT_EQ(poolRoot->transform()->parent(), root->transform());
    int resting = 0;
    for (std::size_t i = 0; i < poolRoot->transform()->childCount(); ++i) {
      GameObject* child = poolRoot->transform()->GetChild(i)->gameObject();
      auto* po = child->GetComponent<PoolObject>();
      ASSERT_NE(po, nullptr);
      EXPECT_EQ(po->poolName, "Cell");
      if (!po->isPooled) continue;
      ++resting;
      EXPECT_FALSE(child->activeSelf());
      EXPECT_EQ(child->name(), "Cell");
    }
    EXPECT_EQ(resting, c.restingAfter);
    Object::DestroyImmediate(root);
  }
}

TEST_F(PoolTest, ReturningTwiceRestsOnceButCountsTwiceAndAWrongPoolIsRefused) {
  Pool cells("Cell", Model("c"), nullptr, 2, PoolInflationType::INCREMENT);
  Pool other("Other", Model("o"), nullptr, 2, PoolInflationType::INCREMENT);
  GameObject* go = cells.NextAvailableObject(false);
  ASSERT_NE(go, nullptr);
  EXPECT_FALSE(go->activeSelf());  // not asked to activate
  auto* po = go->GetComponent<PoolObject>();
  const int restingBefore = cells.Resting();

  other.ReturnObjectToPool(po);
  EXPECT_TRUE(Logged(LogType::Error, "Trying to add object to incorrect pool Cell Other"));
  EXPECT_EQ(other.InUse(), 0);
  EXPECT_FALSE(po->isPooled);

  cells.ReturnObjectToPool(po);
  cells.ReturnObjectToPool(po);
  EXPECT_EQ(cells.Resting(), restingBefore + 1);
  EXPECT_EQ(cells.InUse(), -1);
  EXPECT_TRUE(po->isPooled);
  EXPECT_EQ(go->transform()->parent(), cells.Root()->transform());
}

TEST_F(PoolTest, ACopyDestroyedWhileRestingIsNeverHandedOutAndNoTemplateMakesAnEmptyPool) {
  Pool pool("Cell", Model("c"), nullptr, 1, PoolInflationType::INCREMENT);
  ASSERT_EQ(pool.Resting(), 2);
  GameObject* bottom = pool.Root()->transform()->GetChild(0)->gameObject();
  Ref<GameObject> top(pool.Root()->transform()->GetChild(1)->gameObject());
  Object::DestroyImmediate(top.get());
  // Only one live copy is left: it stays as the model and a new copy of it is handed out.
  GameObject* out = pool.NextAvailableObject(true);
  ASSERT_NE(out, nullptr);
  EXPECT_FALSE(top);
  EXPECT_NE(out, bottom);
  EXPECT_TRUE(out->activeSelf());
  EXPECT_TRUE(bottom->GetComponent<PoolObject>()->isPooled);
  EXPECT_EQ(pool.Resting(), 1);

  Pool empty("Nothing", nullptr, nullptr, 3, PoolInflationType::DOUBLE);
  EXPECT_EQ(empty.NextAvailableObject(true), nullptr);
  EXPECT_EQ(empty.Resting(), 0);
  EXPECT_EQ(empty.Root(), nullptr);
}

TEST_F(PoolTest, RegistryMakesPoolsFromBuiltInTemplatesByFileName) {
  ResourceManager* registry = ResourceManager::Instance();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->gameObject()->name(), "ResourceManager");

  // Folders and extension of the pool name are not part of the template's name.
  GameObject* go = registry->GetObjectFromPool("UI/Items/Cell.prefab", true, 2);
  ASSERT_NE(go, nullptr);
  EXPECT_TRUE(go->activeSelf());
  EXPECT_EQ(go->GetComponent<DataTips>()->prefabID, "cell-7");
  EXPECT_EQ(go->GetComponent<PoolObject>()->poolName, "UI/Items/Cell.prefab");
  Pool* pool = registry->GetPool("UI/Items/Cell.prefab");
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(pool->Root()->transform()->parent(), registry->transform());
  EXPECT_EQ(pool->Resting(), 2);  // 2 + 1 made, 1 handed out
  // The model made from the template does not stay in the scene.
  RunFrame();
  EXPECT_EQ(GameObject::Find("Cell(Clone)"), nullptr);

  // An existing pool is not made again, whatever the size asked.
  registry->InitPool("UI/Items/Cell.prefab", 10, PoolInflationType::DOUBLE);
  EXPECT_EQ(registry->GetPool("UI/Items/Cell.prefab"), pool);
  EXPECT_EQ(pool->Resting(), 2);

  registry->ReturnTransformToPool(go->transform());
  EXPECT_EQ(pool->Resting(), 3);
  EXPECT_EQ(pool->InUse(), 0);
}

TEST_F(PoolTest, RegistryRefusesUnknownTemplatesAndDestroysObjectsWithoutPoolMark) {
  ResourceManager* registry = ResourceManager::Instance();
  EXPECT_EQ(registry->GetObjectFromPool("Missing", true, 0), nullptr);
  EXPECT_TRUE(logs.empty());  // without autoCreate nothing is made or reported
  EXPECT_EQ(registry->GetObjectFromPool("Missing", true, 3), nullptr);
  EXPECT_TRUE(Logged(LogType::Warning, "[ResourceManager] Invalide prefab name for pooling :Missing"));
  EXPECT_EQ(registry->GetPool("Missing"), nullptr);

  GameObject* loose = GameObject::Create("Loose");
  Ref<GameObject> looseRef(loose);
  registry->ReturnObjectToPool(loose);
  EXPECT_FALSE(looseRef);  // destroyed at once

  // A mark naming no pool: the object is left as it is.
  GameObject* stray = GameObject::Create("Stray");
  stray->AddComponent<PoolObject>()->poolName = "NoSuchPool";
  registry->ReturnObjectToPool(stray);
  EXPECT_TRUE(Object::IsAlive(stray));
  EXPECT_TRUE(stray->activeSelf());
  registry->ReturnTransformToPool(nullptr);
  registry->ReturnObjectToPool(nullptr);
}

TEST_F(PoolTest, AnInstalledTemplateMakerReplacesTheBuiltInLookup) {
  std::vector<std::string> asked;
  ResourceManager::SetTemplateMaker([&](const std::string& name) -> GameObject* {
    asked.push_back(name);
    return name == "Row" ? Model("from-maker") : nullptr;
  });
  ResourceManager* registry = ResourceManager::Instance();
  GameObject* row = registry->GetObjectFromPool("Lists/Row.prefab", false, 1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetComponent<DataTips>()->prefabID, "from-maker");
  // The built-in "Cell" is no longer found: the maker alone decides.
  EXPECT_EQ(registry->GetObjectFromPool("Cell", true, 1), nullptr);
  EXPECT_EQ(asked, (std::vector<std::string>{"Row", "Cell"}));
}

}  // namespace
}  // namespace sandtray
