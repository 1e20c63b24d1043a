#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "module/core/IOnUIChange.h"
#include "module/core/SingletonBehaviour.h"
#include "platform/assets/AssetBundle.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

struct AssetBundleData;

// The asset cache: loads assets from bundles by asset name (a file name or the end of an asset
// path, with its extension: "UIMain.prefab", "Main.lua.bytes", "common.spriteatlas"), looked up
// through the current dependency set (AssetBundleManager::GetCurrentRecordByShortName).
//
// A bundle is loaded together with its dependencies (depth first, each once per load), opened
// through AssetBundleManager::LoadBN / LoadAsync, and kept in process-wide maps; each asset
// type is taken out of a bundle once. Every bundle asked for is grouped under a user-interface
// state (the one being opened, or the one named); when that state is left (OnBeforeChange) the
// group's bundles and their dependencies are unloaded, keeping the objects taken from them,
// except bundles whose main asset path ends with a name on the hold list.
//
// The maps belong to the engine run: they are emptied when the service goes. The UI manager
// calls OnBeforeChange / OnAfterChange on its registered observers; until it exists, callers
// (and tests) call them directly. Main thread only.
class LoadAssetBundleManager final : public SingletonBehaviour<LoadAssetBundleManager>, public IOnUIChange {
  SANDTRAY_TYPE(LoadAssetBundleManager, SingletonBehaviour<LoadAssetBundleManager>)

 public:
  // One bundle in the cache.
  struct CacheModel {
    std::shared_ptr<const AssetBundleData> data;  // the record, with resolved links
    std::vector<std::shared_ptr<CacheModel>> dependList;  // built on first use
    bool dependListBuilt = false;
    Ref<AssetBundle> ab;  // null when not loaded, or unloaded by the engine
    struct Asset {
      Ref<Object> object;
      bool found = false;  // the bundle gave an object of the type (it may have died since)
    };
    std::map<std::string, Asset> assets;  // by type name
  };

  LoadAssetBundleManager() = default;
  // Empties the maps and the hold list.
  void OnDestroy() override;

  // --- loading ---
  // The bundle's main asset as `type`, under the state being opened. Logs the error
  // "加载AB资源失败, 错误AssetName: " + assetName and returns null for an unknown name.
  Object* Load(const std::string& assetName, const TypeInfo& type);
  template <class T>
  T* Load(const std::string& assetName) {
    return dynamic_cast<T*>(Load(assetName, T::StaticType()));
  }
  // As Load, but an unknown name gives null without logging (probing lookups).
  Object* TryLoad(const std::string& assetName, const TypeInfo& type);

  // Loads the bundle and its dependencies in a routine, then calls `onComplete`. An unknown
  // name logs the error above and never calls back.
  void LoadAsync(const std::string& assetName, std::function<void()> onComplete);
  void LoadAsync(const std::string& assetName, const std::string& stateUI, std::function<void()> onComplete);
  // The same, handing the asset (or null) to `onComplete`.
  void LoadAsync(const std::string& assetName, const TypeInfo& type, std::function<void(Object*)> onComplete);
  void LoadAsync(const std::string& assetName, const std::string& stateUI, const TypeInfo& type,
                 std::function<void(Object*)> onComplete);
  template <class T>
  void LoadAsync(const std::string& assetName, std::function<void(T*)> onComplete) {
    LoadAsync(assetName, NextStatusUI(), T::StaticType(), Typed<T>(std::move(onComplete)));
  }
  template <class T>
  void LoadAsync(const std::string& assetName, const std::string& stateUI, std::function<void(T*)> onComplete) {
    LoadAsync(assetName, stateUI, T::StaticType(), Typed<T>(std::move(onComplete)));
  }

  // --- cache control ---
  // Bundles whose main asset path ends with `assetName` survive state changes. Never removed.
  void AddHoldCacheAsset(const std::string& assetName);
  // Unloads every bundle of the cache with the objects taken from it and empties the maps; the
  // hold list stays.
  static void ClearCache();
  // Lookup hook in front of the bundles; finds nothing, so loads always go to the bundles.
  static Object* FindAsset(const std::string& filePath, const TypeInfo& type);
  template <class T>
  static T* FindAsset(const std::string& filePath) {
    return dynamic_cast<T*>(FindAsset(filePath, T::StaticType()));
  }

  // --- IOnUIChange ---
  // Unloads the bundles asked for under `previous` (see the class comment); `next` becomes the
  // state being opened.
  void OnBeforeChange(const std::string& previous, const std::string& next) override;
  void OnAfterChange(const std::string& previous, const std::string& next, UIBaseInit* nextUI) override;

  // --- queries ---
  // The state whose group takes loads made without a state name: "Default" at start, then the
  // `next` of the latest OnBeforeChange.
  const std::string& NextStatusUI() const { return m_nextStatusUI; }
  // Whether the cache holds an open bundle for `fullName`.
  static bool IsBundleLoaded(const std::string& fullName);
  static std::size_t modelCount() { return m_abModelCache.size(); }
  // The full names grouped under `state` (empty when none).
  static std::vector<std::string> GroupOf(const std::string& state);
  static const std::vector<std::string>& holdCache() { return m_holdCache; }

 private:
  struct CacheEntry {
    Ref<AssetBundle> ab;
    bool opened = false;  // false: opening failed, later loads give nothing
  };
  using Visited = std::unordered_set<const CacheModel*>;

  template <class T>
  static std::function<void(Object*)> Typed(std::function<void(T*)> callback) {
    return [callback = std::move(callback)](Object* asset) {
      if (callback) callback(dynamic_cast<T*>(asset));
    };
  }

  std::shared_ptr<CacheModel> Cache(const std::string& assetName, const std::string& group);
  Object* LoadUnder(const std::string& assetName, const std::string& group, const TypeInfo& type, bool logMissing);
  static void BuildDependList(CacheModel& model);
  void LoadDepend(CacheModel& model, Visited& visited);
  void LoadSelf(CacheModel& model);
  static Object* LoadAB(CacheModel& model, const TypeInfo& type);
  // The cache's entry for a model not loaded: true (and `model.ab` set, possibly null for a
  // failed bundle) when the entry answers; false when the bundle must be opened.
  static bool TakeCached(CacheModel& model);
  Routine YieldLoadAsync(std::shared_ptr<CacheModel> model, const TypeInfo* type, std::function<void(Object*)> cb);
  Routine YieldLoadModel(std::shared_ptr<CacheModel> model, std::shared_ptr<Visited> visited);
  Routine YieldLoadSelf(std::shared_ptr<CacheModel> model);
  static void UnloadAll(CacheModel& model, bool unloadAllLoadedObjects, Visited& visited);
  static void UnloadOne(CacheModel& model, bool unloadAllLoadedObjects);
  static bool IsHeld(const CacheModel& model);

  std::string m_nextStatusUI = "Default";

  // Process-wide (see the class comment for their lifetime).
  static inline std::unordered_map<std::string, CacheEntry> m_abCache;
  static inline std::unordered_map<std::string, std::shared_ptr<CacheModel>> m_abModelCache;
  static inline std::unordered_map<std::string, std::unordered_map<std::string, std::shared_ptr<CacheModel>>>
      m_uiModelCache;
  static inline std::vector<std::string> m_holdCache;
};

}  // namespace sandtray
