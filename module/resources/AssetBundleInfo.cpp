/*
 * Keeps one loaded bundle alive while something holds it and lets go of everything when it is
 * disposed. The constructor borrows three collections from pools; AddDependency, Retain and
 * Release fill and empty them, and isUnused weighs them together with refCount and the time since
 * the info became ready. Dispose unloads the bundle, releases the dependencies, gives the
 * collections back and calls onUnloaded last. Null collection pointers mark the state after that,
 * which is why the methods test them first.
 */
#include "module/resources/AssetBundleInfo.h"

#include <algorithm>
#include <stdexcept>

#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/ObjectPool.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Time.h"
#include "platform/scene/Component.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"

namespace sandtray {

namespace {

using InfoSet = std::unordered_set<std::shared_ptr<AssetBundleInfo>>;

// A static set lets deps() return a reference even after the pooled one is gone.
const InfoSet& EmptySet() {
  static const InfoSet empty;
  return empty;
}

const std::vector<std::string>& EmptyNames() {
  static const std::vector<std::string> empty;
  return empty;
}

}  // namespace

std::string AssetBundleInfo::ExportKindText() const {
  if (!m_data) return std::string();
  std::string_view name = ToString(m_data->compositeType);
  return name.empty() ? std::to_string(static_cast<std::int32_t>(m_data->compositeType)) : std::string(name);
}

AssetBundleInfo::AssetBundleInfo(std::string bundleName, AssetBundle* bundle, std::shared_ptr<const AssetBundleData> data)
    : m_bundleName(std::move(bundleName)),
      m_bundle(bundle),
      m_data(std::move(data)),
      m_deps(HashSetPool<std::shared_ptr<AssetBundleInfo>>::Get()),
      m_depChildren(ListPool<std::string>::Get()),
      m_references(ListPool<Ref<Object>>::Get()) {}

// Gives the collections back for an info that was not disposed; unloading the bundle and releasing
// dependencies are left to Dispose.
AssetBundleInfo::~AssetBundleInfo() { ReturnCollections(); }

// An owner is listed once however often it retains, so a single Release(owner) undoes any number
// of Retain(owner) calls.
void AssetBundleInfo::Retain(Object* owner) {
  if (owner == nullptr) throw std::invalid_argument("Please set the user!");
  if (m_references == nullptr) return;
  for (const Ref<Object>& ref : *m_references)
    if (ref.get() == owner) return;
  m_references->emplace_back(owner);
}

void AssetBundleInfo::Release(Object* owner) {
  if (owner == nullptr || m_references == nullptr) return;
  auto found = std::find_if(m_references->begin(), m_references->end(),
                            [owner](const Ref<Object>& ref) { return ref.get() == owner; });
  if (found != m_references->end()) m_references->erase(found);
}

void AssetBundleInfo::AddDependency(const std::shared_ptr<AssetBundleInfo>& target) {
  if (!target || target.get() == this || m_deps == nullptr) return;
  // A repeated target fails the insertion, so its refCount rises once per dependant, matching the
  // single decrement in Dispose.
  if (!m_deps->insert(target).second) return;
  ++target->refCount;
  if (target->m_depChildren != nullptr) target->m_depChildren->push_back(m_bundleName);
}

void AssetBundleInfo::MarkReady() {
  _isReady = true;
  _readyTime = Time::time();
}

void AssetBundleInfo::ResetLifeTime() {
  if (_isReady) _readyTime = Time::time();
}

int AssetBundleInfo::liveReferenceCount() {
  if (m_references == nullptr) return 0;
  std::erase_if(*m_references, [](const Ref<Object>& ref) { return !ref; });
  return static_cast<int>(m_references->size());
}

bool AssetBundleInfo::isUnused() {
  // Cheapest tests first; the outcome is the conjunction either way.
  if (!_isReady || refCount > 0) return false;
  // With minLifeTime 5 and ready at 10.0, the info is still kept at 15.0 and may go at 15.1.
  if (Time::time() - _readyTime <= minLifeTime) return false;
  // Last because it walks the owners and drops the destroyed ones.
  return liveReferenceCount() == 0;
}

void AssetBundleInfo::Dispose() {
  if (_isDisposed) return;
  // Set before anything is called, so a Dispose from within the unload or a handler returns at
  // once.
  _isDisposed = true;
  _isReady = false;
  if (AssetBundle* bundle = m_bundle.get()) {
    if (AssetBundleManager::enableLog)
      Debug::Log("Unload : " + ExportKindText() + " >> " +
                 (m_data ? m_data->debugName : m_bundleName));
    bundle->Unload(false);
  }
  m_bundle = Ref<AssetBundle>();
  // Moved out first: a dependency's own handlers must not see a half-cleared set.
  InfoSet deps;
  if (m_deps != nullptr) deps.swap(*m_deps);
  for (const std::shared_ptr<AssetBundleInfo>& dep : deps) {
    if (dep->m_depChildren != nullptr) {
      auto found = std::find(dep->m_depChildren->begin(), dep->m_depChildren->end(), m_bundleName);
      if (found != dep->m_depChildren->end()) dep->m_depChildren->erase(found);
    }
    // Done even when the dependency was disposed earlier and has no name list left, since
    // AddDependency raised the count regardless.
    --dep->refCount;
  }
  ReturnCollections();
  if (onUnloaded) {
    // Moved out so that it runs once, and so that the handler may assign onUnloaded without
    // destroying the function being executed.
    auto handler = std::move(onUnloaded);
    onUnloaded = nullptr;
    handler(*this);
  }
}

void AssetBundleInfo::ReturnCollections() {
  // std::exchange nulls the member as the collection goes back, so a second call, such as the
  // destructor's after Dispose, returns nothing twice.
  if (m_deps != nullptr) HashSetPool<std::shared_ptr<AssetBundleInfo>>::Release(std::exchange(m_deps, nullptr));
  if (m_depChildren != nullptr) ListPool<std::string>::Release(std::exchange(m_depChildren, nullptr));
  if (m_references != nullptr) ListPool<Ref<Object>>::Release(std::exchange(m_references, nullptr));
}

Object* AssetBundleInfo::mainObject() {
  // This comes before the ready test: an object already loaded is still returned after Dispose
  // while it lives.
  if (_mainObject) return _mainObject.get();
  if (!_isReady) return nullptr;
  AssetBundle* bundle = m_bundle.get();
  if (bundle == nullptr || _mainObjectLoaded) return nullptr;
  // Set before the attempt, so an empty bundle or a failed load is tried once and not again on
  // each call.
  _mainObjectLoaded = true;
  const std::vector<std::string> names = bundle->GetAllAssetNames();
  if (names.empty()) return nullptr;
  _mainObject = Ref<Object>(bundle->LoadAsset(names.front()));
  if (m_data && m_data->compositeType == AssetBundleExportType::Root) {
    bundle->Unload(false);
    m_bundle = Ref<AssetBundle>();
  }
  return _mainObject.get();
}

Object* AssetBundleInfo::Require(Object* owner) {
  // A null owner throws here, before anything is loaded.
  Retain(owner);
  return mainObject();
}

Object* AssetBundleInfo::Require(Component* component, bool retainGameObject) {
  // A null component falls through to Retain, which throws.
  if (retainGameObject && component != nullptr && component->gameObject() != nullptr)
    Retain(component->gameObject());
  else
    Retain(component);
  return mainObject();
}

GameObject* AssetBundleInfo::Instantiate(bool active) {
  auto* original = dynamic_cast<GameObject*>(mainObject());
  if (original == nullptr) return nullptr;
  // Set on the original so that the copy starts in that state; the original keeps it too.
  original->SetActive(active);
  GameObject* copy = sandtray::Instantiate(original);
  if (copy == nullptr) return nullptr;
  copy->SetName(original->name());
  // The copy is an owner, so the info stays held until the copy is destroyed.
  Retain(copy);
  return copy;
}

const InfoSet& AssetBundleInfo::deps() const { return m_deps ? *m_deps : EmptySet(); }
const std::vector<std::string>& AssetBundleInfo::depChildren() const {
  return m_depChildren ? *m_depChildren : EmptyNames();
}

}  // namespace sandtray
