#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/assets/AssetBundle.h"
#include "platform/scene/Object.h"

namespace sandtray {

struct AssetBundleData;
class Component;
class GameObject;

// One bundle loaded through the bundle manager's pipeline, with its holders.
//
// Holders are counted two ways: `refCount` (dependants, added by AddDependency, and explicit
// Retain calls) and weak references to owner objects (Retain(owner)); an owner that has been
// destroyed stops holding. A ready info with no holder becomes unused once more than
// `minLifeTime` seconds (engine time, Time::time()) have passed since it last became ready; the
// manager's unloading pass then disposes it, which releases its dependencies in turn.
//
// Made and owned by AssetBundleManager (shared: loaders, dependants and scripts keep it); after
// Dispose it stays a valid object that is no longer ready and holds nothing. Main thread only.
class AssetBundleInfo : public std::enable_shared_from_this<AssetBundleInfo> {
 public:
  // `data` is the bundle's record (shared with the dependency set it came from; may be null for
  // a bundle no set lists). The info starts not ready.
  AssetBundleInfo(std::string bundleName, AssetBundle* bundle, std::shared_ptr<const AssetBundleData> data);
  ~AssetBundleInfo();
  AssetBundleInfo(const AssetBundleInfo&) = delete;
  AssetBundleInfo& operator=(const AssetBundleInfo&) = delete;

  // --- holders ---
  void Retain() { ++refCount; }
  void Release() { --refCount; }
  // Adds a weak reference to `owner` unless it is already referenced. Throws
  // std::invalid_argument("Please set the user!") for a null owner.
  void Retain(Object* owner);
  // Removes the first reference to `owner`; nothing when it holds none.
  void Release(Object* owner);
  // Makes this info hold `target` (once per target): target.refCount + 1 and this name joins
  // target's depChildren. Ignores null and itself.
  void AddDependency(const std::shared_ptr<AssetBundleInfo>& target);

  // --- lifetime ---
  // Marks the info ready now (the loader's completion).
  void MarkReady();
  // When ready, restarts the minimum lifetime from now.
  void ResetLifeTime();
  bool isReady() const { return _isReady; }
  // Ready, refCount <= 0, no live owner reference, and more than minLifeTime seconds since it
  // became ready. Drops the references whose owner has been destroyed.
  bool isUnused();
  // Owners still alive (drops the destroyed ones).
  int liveReferenceCount();
  // Unloads the engine bundle keeping the objects loaded from it (logs "Unload : " + kind +
  // " >> " + debugName while AssetBundleManager::enableLog), releases every dependency, returns
  // the pooled collections and calls onUnloaded. A second call does nothing.
  void Dispose();
  bool isDisposed() const { return _isDisposed; }

  // --- assets ---
  // The bundle's first asset, loaded on first use while ready and kept; for a bundle of export
  // kind Root the engine bundle is unloaded right after (the object stays). Null when not ready
  // or the bundle holds nothing loadable.
  Object* mainObject();
  // Retain(owner), then mainObject().
  Object* Require(Object* owner);
  // Retains the component's scene object when `retainGameObject` and the component is valid,
  // else the component itself; then mainObject().
  Object* Require(Component* component, bool retainGameObject);
  // When the main object is a scene object: sets it active or inactive, copies it (the copy is
  // named like the original), retains the copy as an owner and returns it. Null otherwise.
  GameObject* Instantiate(bool active = true);

  AssetBundle* bundle() const { return m_bundle.get(); }
  const std::string& bundleName() const { return m_bundleName; }
  const std::shared_ptr<const AssetBundleData>& data() const { return m_data; }
  double readyTime() const { return _readyTime; }
  // The infos this one holds, and the names of those that hold it (empty after Dispose).
  const std::unordered_set<std::shared_ptr<AssetBundleInfo>>& deps() const;
  const std::vector<std::string>& depChildren() const;

  float minLifeTime = 5.0f;
  int refCount = 0;
  std::function<void(AssetBundleInfo&)> onUnloaded;

 private:
  void ReturnCollections();
  // The export kind's name ("Asset", "Root", ...), its number when it has none.
  std::string ExportKindText() const;

  std::string m_bundleName;  // lower-cased full name
  Ref<AssetBundle> m_bundle;
  std::shared_ptr<const AssetBundleData> m_data;
  double _readyTime = 0.0;
  bool _isReady = false;
  bool _isDisposed = false;
  Ref<Object> _mainObject;
  bool _mainObjectLoaded = false;
  // Pooled (ListPool / HashSetPool); null after Dispose.
  std::unordered_set<std::shared_ptr<AssetBundleInfo>>* m_deps;
  std::vector<std::string>* m_depChildren;
  std::vector<Ref<Object>>* m_references;
};

}  // namespace sandtray
