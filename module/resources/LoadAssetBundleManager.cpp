/*
 * Turns an asset name into a cached model, opens the bundles it needs and takes the asset out.
 * Cache resolves the name to a record, finds or makes the model and files it under a state's
 * group. Synchronous loads then run LoadDepend, LoadSelf and LoadAB in one call, while
 * asynchronous ones take the same steps in nested routines. Both paths share m_abCache, which
 * TakeCached consults before a bundle is opened. OnBeforeChange goes the other way: it takes out a
 * whole group and unloads its models, dependencies first.
 */
#include "module/resources/LoadAssetBundleManager.h"

#include <algorithm>

#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/ExtendAssetBundle.h"
#include "platform/runtime/AsyncOperation.h"
#include "platform/runtime/Debug.h"

namespace sandtray {

SANDTRAY_REGISTER(LoadAssetBundleManager) {}

namespace {

void LogUnknown(const std::string& assetName) { Debug::LogError("加载AB资源失败, 错误AssetName: " + assetName); }

// The size test must come first, as the subtraction would wrap around for a text shorter than
// `end`.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Forgets the bundles without calling Unload on them, unlike ClearCache, and drops the hold list,
// which ClearCache keeps.
void LoadAssetBundleManager::OnDestroy() {
  m_abCache.clear();
  m_abModelCache.clear();
  m_uiModelCache.clear();
  m_holdCache.clear();
}

// --- finding the model -----------------------------------------------------------------------

std::shared_ptr<LoadAssetBundleManager::CacheModel> LoadAssetBundleManager::Cache(const std::string& assetName,
                                                                                 const std::string& group) {
  // A missing bundle manager gives the same null as an unknown name.
  AssetBundleManager* bundles = AssetBundleManager::Instance();
  std::shared_ptr<const AssetBundleData> data = bundles ? bundles->GetCurrentRecordByShortName(assetName) : nullptr;
  if (!data) return nullptr;
  // Keyed by the record's full name, so different asset names that lead to one bundle share one
  // model.
  std::shared_ptr<CacheModel>& model = m_abModelCache[data->fullName];
  if (!model) {
    model = std::make_shared<CacheModel>();
    model->data = data;
  }
  // A group that still names an older model of this bundle (unloaded by another state) now
  // names the current one.
  m_uiModelCache[group][data->fullName] = model;
  return model;
}

void LoadAssetBundleManager::BuildDependList(CacheModel& model) {
  // Fills one level only; the loading walks call this again for each dependency they enter. The
  // flag makes repeated calls harmless, where a second run would append every dependency twice.
  if (model.dependListBuilt || !model.data) return;
  model.dependListBuilt = true;
  for (const AssetBundleData* dep : model.data->dependList) {
    if (dep == nullptr) continue;  // a name the file does not list
    std::shared_ptr<CacheModel>& entry = m_abModelCache[dep->fullName];
    if (!entry) {
      entry = std::make_shared<CacheModel>();
      // The dependency's record lives with the set that holds the parent's.
      entry->data = std::shared_ptr<const AssetBundleData>(model.data, dep);
    }
    // The parent shares ownership, so a dependency's model outlives its removal from
    // m_abModelCache while a parent still lists it.
    model.dependList.push_back(entry);
  }
}

// --- synchronous -----------------------------------------------------------------------------

Object* LoadAssetBundleManager::Load(const std::string& assetName, const TypeInfo& type) {
  return LoadUnder(assetName, m_nextStatusUI, type, true);
}

Object* LoadAssetBundleManager::TryLoad(const std::string& assetName, const TypeInfo& type) {
  return LoadUnder(assetName, m_nextStatusUI, type, false);
}

Object* LoadAssetBundleManager::LoadUnder(const std::string& assetName, const std::string& group, const TypeInfo& type,
                                          bool logMissing) {
  std::shared_ptr<CacheModel> model = Cache(assetName, group);
  if (!model) {
    if (logMissing) LogUnknown(assetName);
    return nullptr;
  }
  // The root counts as visited from the start, so a dependency cycle leading back to it ends there
  // and it is opened last.
  Visited visited{model.get()};
  LoadDepend(*model, visited);
  LoadSelf(*model);
  return LoadAB(*model, type);
}

// Opens what a bundle needs before the bundle itself. If A needs B and C, and B needs C, the order
// is C, B, then A; the second visit to C is skipped.
void LoadAssetBundleManager::LoadDepend(CacheModel& model, Visited& visited) {
  BuildDependList(model);
  for (const std::shared_ptr<CacheModel>& dep : model.dependList) {
    if (!visited.insert(dep.get()).second) continue;
    LoadDepend(*dep, visited);
    LoadSelf(*dep);
  }
}

bool LoadAssetBundleManager::TakeCached(CacheModel& model) {
  auto found = m_abCache.find(model.data->fullName);
  if (found == m_abCache.end()) return false;
  // A live bundle answers, and so does a recorded failure: it leaves `model.ab` null and returns
  // true, so the bundle is not opened again.
  if (found->second.ab || !found->second.opened) {
    model.ab = found->second.ab;
    return true;
  }
  // Opened once, unloaded by the engine since (a scene's BundleUnloadManager): open it again.
  m_abCache.erase(found);
  return false;
}

void LoadAssetBundleManager::LoadSelf(CacheModel& model) {
  if (model.ab || TakeCached(model)) return;
  AssetBundleManager* bundles = AssetBundleManager::Instance();
  AssetBundle* ab = bundles ? bundles->LoadBN(model.data->fullName) : nullptr;
  // A failed opening is stored too, with `opened` false, which is what TakeCached recognises on
  // later loads.
  m_abCache[model.data->fullName] = CacheEntry{Ref<AssetBundle>(ab), ab != nullptr};
  model.ab = Ref<AssetBundle>(ab);
}

Object* LoadAssetBundleManager::LoadAB(CacheModel& model, const TypeInfo& type) {
  AssetBundle* ab = model.ab.get();
  if (ab == nullptr) return nullptr;
  // Looked up per type name. A live object is returned as it is, and a remembered miss returns
  // null without asking the bundle again.
  auto found = model.assets.find(type.name);
  // A cached object that has been destroyed since is taken out of the bundle again.
  if (found != model.assets.end() && (found->second.object || !found->second.found)) return found->second.object.get();
  Object* asset = ExtendAssetBundle::LoadAsset(ab, type);
  model.assets[type.name] = CacheModel::Asset{Ref<Object>(asset), asset != nullptr};
  return asset;
}

// --- asynchronous ----------------------------------------------------------------------------

void LoadAssetBundleManager::LoadAsync(const std::string& assetName, std::function<void()> onComplete) {
  LoadAsync(assetName, m_nextStatusUI, std::move(onComplete));
}

void LoadAssetBundleManager::LoadAsync(const std::string& assetName, const std::string& stateUI,
                                       std::function<void()> onComplete) {
  // The model joins its group before the routine starts, so a state change during the load does
  // not alter which group it belongs to.
  std::shared_ptr<CacheModel> model = Cache(assetName, stateUI);
  if (!model) {
    LogUnknown(assetName);
    return;
  }
  // A null type tells YieldLoadAsync to take no asset out, so this callback only signals the end
  // of the load.
  StartRoutine(YieldLoadAsync(model, nullptr, [onComplete = std::move(onComplete)](Object*) {
    if (onComplete) onComplete();
  }));
}

void LoadAssetBundleManager::LoadAsync(const std::string& assetName, const TypeInfo& type,
                                       std::function<void(Object*)> onComplete) {
  LoadAsync(assetName, m_nextStatusUI, type, std::move(onComplete));
}

void LoadAssetBundleManager::LoadAsync(const std::string& assetName, const std::string& stateUI, const TypeInfo& type,
                                       std::function<void(Object*)> onComplete) {
  std::shared_ptr<CacheModel> model = Cache(assetName, stateUI);
  if (!model) {
    LogUnknown(assetName);
    return;
  }
  // Only the address of `type` is kept, and it is read after the bundles have loaded, so the type
  // info must outlive the routine.
  StartRoutine(YieldLoadAsync(model, &type, std::move(onComplete)));
}

Routine LoadAssetBundleManager::YieldLoadAsync(std::shared_ptr<CacheModel> model, const TypeInfo* type,
                                               std::function<void(Object*)> cb) {
  // Shared by all nested routines of this load, so each dependency is entered once even when
  // several bundles need it.
  auto visited = std::make_shared<Visited>();
  visited->insert(model.get());
  co_await YieldLoadModel(model, visited);
  // A bundle that could not be opened also ends here: LoadAB gives null and the callback still
  // runs.
  Object* asset = type != nullptr ? LoadAB(*model, *type) : nullptr;
  if (cb) cb(asset);
}

Routine LoadAssetBundleManager::YieldLoadModel(std::shared_ptr<CacheModel> model, std::shared_ptr<Visited> visited) {
  BuildDependList(*model);
  // One dependency at a time, each with its own dependencies first.
  const std::vector<std::shared_ptr<CacheModel>> deps = model->dependList;
  for (const std::shared_ptr<CacheModel>& dep : deps) {
    if (!visited->insert(dep.get()).second) continue;
    co_await YieldLoadModel(dep, visited);
  }
  co_await YieldLoadSelf(model);
}

Routine LoadAssetBundleManager::YieldLoadSelf(std::shared_ptr<CacheModel> model) {
  if (model->ab || TakeCached(*model)) co_return;
  AssetBundleManager* bundles = AssetBundleManager::Instance();
  // Nothing is recorded in this case, so a later load may try again.
  if (bundles == nullptr) co_return;
  // The callback owns shares of both `reported` and `result`, so they stay valid however long the
  // bundle takes.
  auto reported = std::make_shared<AsyncOperation>();
  reported->Track();
  auto result = std::make_shared<Ref<AssetBundle>>();
  bundles->LoadAsync(model->data->fullName, [reported, result](AssetBundle* ab) {
    *result = Ref<AssetBundle>(ab);
    reported->Complete();
  });
  co_await reported;
  // Another load of the same bundle may have finished first: its entry wins.
  if (!TakeCached(*model)) {
    m_abCache[model->data->fullName] = CacheEntry{*result, static_cast<bool>(*result)};
    model->ab = *result;
  }
}

// --- unloading -------------------------------------------------------------------------------

void LoadAssetBundleManager::OnBeforeChange(const std::string& previous, const std::string& next) {
  // Set before the early return below, so later loads go to the new state even when the old one
  // had no group.
  m_nextStatusUI = next;
  auto group = m_uiModelCache.find(previous);
  if (group == m_uiModelCache.end()) return;
  // Taken out first: unloading must not touch the map being walked.
  std::unordered_map<std::string, std::shared_ptr<CacheModel>> models = std::move(group->second);
  m_uiModelCache.erase(group);
  // One set serves the whole group, so a dependency common to two of its bundles is unloaded once.
  Visited visited;
  for (auto& [name, model] : models)
    if (visited.insert(model.get()).second) UnloadAll(*model, false, visited);
}

void LoadAssetBundleManager::OnAfterChange(const std::string&, const std::string&, UIBaseInit*) {}

// Follows only dependency lists already built by a load, and unloads dependencies before the
// bundle. Use by other states is not counted; their next request for an unloaded bundle makes a
// new model through Cache.
void LoadAssetBundleManager::UnloadAll(CacheModel& model, bool unloadAllLoadedObjects, Visited& visited) {
  for (const std::shared_ptr<CacheModel>& dep : model.dependList)
    if (visited.insert(dep.get()).second) UnloadAll(*dep, unloadAllLoadedObjects, visited);
  UnloadOne(model, unloadAllLoadedObjects);
}

// Matches by ending: a held "UIMain.prefab" covers a `debugName` of "Assets/UI/UIMain.prefab".
bool LoadAssetBundleManager::IsHeld(const CacheModel& model) {
  if (!model.data) return false;
  for (const std::string& held : m_holdCache)
    if (EndsWith(model.data->debugName, held)) return true;
  return false;
}

void LoadAssetBundleManager::UnloadOne(CacheModel& model, bool unloadAllLoadedObjects) {
  // A held bundle keeps its entries in both m_abCache and m_abModelCache, so the next request
  // finds it open and groups it anew.
  if (!model.data || IsHeld(model)) return;
  if (AssetBundle* ab = model.ab.get()) ab->Unload(unloadAllLoadedObjects);
  const std::string name = model.data->fullName;  // the maps may hold the last owner of `model`
  auto entry = m_abCache.find(name);
  // An entry made since by a newer model of the same bundle (this one was unloaded earlier
  // through another state) is that model's, not this one's.
  if (entry != m_abCache.end() && (!entry->second.ab || entry->second.ab == model.ab)) m_abCache.erase(entry);
  auto found = m_abModelCache.find(name);
  // Erases the entry only if it is this very model. This comes last because it may destroy
  // `model`, which must not be read afterwards.
  if (found != m_abModelCache.end() && found->second.get() == &model) m_abModelCache.erase(found);
}

// Ignores the hold list and passes true to Unload, whereas a state change passes false and spares
// held bundles.
void LoadAssetBundleManager::ClearCache() {
  for (auto& [name, entry] : m_abCache)
    if (AssetBundle* ab = entry.ab.get()) ab->Unload(true);
  m_abCache.clear();
  m_abModelCache.clear();
  m_uiModelCache.clear();
}

void LoadAssetBundleManager::AddHoldCacheAsset(const std::string& assetName) {
  // Compares whole names to keep the list free of duplicates, while IsHeld compares endings.
  for (const std::string& held : m_holdCache)
    if (held == assetName) return;
  m_holdCache.push_back(assetName);
}

Object* LoadAssetBundleManager::FindAsset(const std::string&, const TypeInfo&) { return nullptr; }

// --- queries ---------------------------------------------------------------------------------

bool LoadAssetBundleManager::IsBundleLoaded(const std::string& fullName) {
  // An entry for a failed or since unloaded bundle counts as not loaded. Unlike TakeCached, this
  // leaves such an entry in place.
  auto found = m_abCache.find(fullName);
  return found != m_abCache.end() && found->second.ab;
}

std::vector<std::string> LoadAssetBundleManager::GroupOf(const std::string& state) {
  std::vector<std::string> names;
  auto group = m_uiModelCache.find(state);
  if (group != m_uiModelCache.end())
    for (const auto& [name, model] : group->second) names.push_back(name);
  // The group is a hash map with no fixed order, so sorting makes the result repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace sandtray
