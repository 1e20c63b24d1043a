/*
 * Maps pool names to pools and creates them on demand. InitPool gets a model from the template
 * maker, lets the new Pool copy it and then destroys the model. GetObjectFromPool looks the pool
 * up by name, while returned objects find their way back through the name in their PoolObject.
 */
#include "module/core/ResourceManager.h"

#include <filesystem>
#include <utility>

#include "platform/assets/Resources.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/Transform.h"

namespace sandtray {

SANDTRAY_REGISTER(ResourceManager) {
  t.StaticProperty("Instance", [] { return ResourceManager::Instance(); });
  t.Method("InitPool", [](ResourceManager& self, const std::string& poolName, int size, PoolInflationType type) {
    self.InitPool(poolName, size, type);
  });
  t.Method("GetObjectFromPool", &ResourceManager::GetObjectFromPool);
  t.Method("ReturnObjectToPool", &ResourceManager::ReturnObjectToPool);
  t.Method("ReturnTransformToPool", &ResourceManager::ReturnTransformToPool);
  t.Enum<PoolInflationType>("PoolInflationType",
                            {{"INCREMENT", PoolInflationType::INCREMENT}, {"DOUBLE", PoolInflationType::DOUBLE}});
}

// Kept outside the component, so a maker can be installed before any ResourceManager exists.
ResourceManager::TemplateMaker& ResourceManager::Maker() {
  static TemplateMaker maker;
  return maker;
}

void ResourceManager::SetTemplateMaker(TemplateMaker maker) { Maker() = std::move(maker); }

GameObject* ResourceManager::MakeBuiltInTemplate(const std::string& name) {
  auto* prefab = Resources::Load<GameObject>(name);
  return prefab == nullptr ? nullptr : Instantiate(prefab);
}

void ResourceManager::InitPool(const std::string& poolName, int size, PoolInflationType type) {
  if (poolDict.contains(poolName)) return;
  // Only the template lookup uses the shortened name: "ui/Cell.prefab" looks for "Cell", but the
  // pool stays registered under the full text. "ui/Cell" and "Cell" are therefore two pools built
  // from one template.
  const std::string name = std::filesystem::path(poolName).stem().string();
  const TemplateMaker& maker = Maker();
  GameObject* model = maker ? maker(name) : MakeBuiltInTemplate(name);
  if (model == nullptr) {
    Debug::LogWarning("[ResourceManager] Invalide prefab name for pooling :" + poolName);
    return;
  }
  poolDict.emplace(poolName, std::make_unique<Pool>(poolName, model, gameObject(), size, type));
  // The pool copies from its own resting copies from now on; the model would otherwise stay
  // active at the top level of the scene.
  Object::DestroyImmediate(model);
}

GameObject* ResourceManager::GetObjectFromPool(const std::string& poolName, bool autoActive, int autoCreate) {
  // An autoCreate of 1 leaves two resting copies, one to hand out and one to copy from. If no
  // template is found, the lookup below still gives null.
  if (autoCreate >= 1 && !poolDict.contains(poolName)) InitPool(poolName, autoCreate, PoolInflationType::INCREMENT);
  Pool* pool = GetPool(poolName);
  return pool == nullptr ? nullptr : pool->NextAvailableObject(autoActive);
}

void ResourceManager::ReturnObjectToPool(GameObject* go) {
  if (go == nullptr || !Object::IsAlive(go)) return;
  auto* po = go->GetComponent<PoolObject>();
  if (po == nullptr) {
    Object::DestroyImmediate(go);
    return;
  }
  // The pool is chosen by the object's own poolName, so the caller need not know where it came
  // from.
  if (Pool* pool = GetPool(po->poolName)) pool->ReturnObjectToPool(po);
}

void ResourceManager::ReturnTransformToPool(Transform* t) {
  if (t == nullptr || !Object::IsAlive(t)) return;
  ReturnObjectToPool(t->gameObject());
}

// The map keeps ownership; the pointer is valid only while this component holds the pool.
Pool* ResourceManager::GetPool(std::string_view poolName) const {
  auto found = poolDict.find(poolName);
  return found == poolDict.end() ? nullptr : found->second.get();
}

}  // namespace sandtray
