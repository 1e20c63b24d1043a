/*
 * Creates, hands out and takes back copies of a template. AddCopyOf makes a copy and
 * AddObjectToPool rests it on the stack; NextAvailableObject pops from the top, so the copy
 * returned last leaves first. isPooled and objectsInUse change along with these moves.
 */
#include "module/core/Pool.h"

#include <algorithm>
#include <utility>

#include "platform/runtime/Debug.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/Transform.h"

namespace sandtray {

Pool::Pool(std::string name, GameObject* templateObject, GameObject* rootPoolObj, int initialCount,
           PoolInflationType type) {
  if (templateObject == nullptr || !Object::IsAlive(templateObject)) return;
  poolName = std::move(name);
  inflationType = type;
  GameObject* root = GameObject::Create(poolName + "Pool");
  if (rootPoolObj != nullptr) root->transform()->SetParent(rootPoolObj->transform(), false);
  rootObj = root;

  // The name and root must be set by now: AddCopyOf stamps the one on the copy and parents it
  // under the other.
  AddCopyOf(templateObject);
  // With initialCount 5 the pool starts with 6 resting copies, with 0 it starts with 2.
  const int more = std::max(initialCount, 1);
  for (int i = 0; i < more && !availableObjStack.empty(); ++i) AddCopyOf(availableObjStack.back()->gameObject());
}

int Pool::Resting() const {
  return static_cast<int>(std::ranges::count_if(availableObjStack, [](const Ref<PoolObject>& po) { return bool(po); }));
}

GameObject* Pool::NextAvailableObject(bool autoActive) {
  std::erase_if(availableObjStack, [](const Ref<PoolObject>& po) { return !po || po->destroying(); });
  if (availableObjStack.empty()) return nullptr;
  if (availableObjStack.size() < 2) {
    // One copy is left here. With 3 in use, DOUBLE adds 1 + 3 = 4. The count can drop below zero,
    // because returning a resting copy still lowers it; max keeps the growth at one or more.
    const int add = inflationType == PoolInflationType::INCREMENT
                        ? 1
                        : static_cast<int>(availableObjStack.size()) + std::max(objectsInUse, 0);
    for (int i = 0; i < add; ++i) AddCopyOf(availableObjStack.back()->gameObject());
  }
  PoolObject* po = availableObjStack.back().get();
  availableObjStack.pop_back();
  ++objectsInUse;
  po->isPooled = false;
  GameObject* go = po->gameObject();
  if (autoActive) go->SetActive(true);
  return go;
}

void Pool::ReturnObjectToPool(PoolObject* po) {
  if (po == nullptr) return;
  if (po->poolName != poolName) {
    Debug::LogError("Trying to add object to incorrect pool " + po->poolName + " " + poolName);
    return;
  }
  --objectsInUse;
  if (!po->isPooled) AddObjectToPool(po);
}

void Pool::AddObjectToPool(PoolObject* po) {
  GameObject* go = po->gameObject();
  go->SetActive(false);
  // Undoes any renaming by the taker.
  go->SetName(poolName);
  availableObjStack.emplace_back(po);
  po->isPooled = true;
  go->transform()->SetParent(rootObj ? rootObj->transform() : nullptr, false);
}

void Pool::AddCopyOf(GameObject* source) {
  GameObject* copy = Instantiate(source, rootObj ? rootObj->transform() : nullptr, false);
  if (copy == nullptr) return;
  PoolObject* po = copy->GetComponent<PoolObject>();
  if (po == nullptr) po = copy->AddComponent<PoolObject>();
  // Set even on an existing PoolObject, since the template may carry one with another name.
  po->poolName = poolName;
  AddObjectToPool(po);
}

}  // namespace sandtray
