#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "module/core/SingletonBehaviour.h"
#include "module/resources/AssetBundleInfo.h"
#include "platform/runtime/Routine.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

class AssetBundle;
struct AssetBundleData;
class AssetBundleDataReader;
class AssetBundleLoader;
class AssetBundleManager;
class IDownloadedBundleSource;

// Where bundle files lie: the shipped copies inside the application package, the downloaded
// ones in the bundle cache directory.
class AssetBundlePathResolver {
 public:
  // Stores itself as `instance` (the newest resolver).
  AssetBundlePathResolver();
  ~AssetBundlePathResolver();

  static inline AssetBundlePathResolver* instance = nullptr;

  static constexpr const char* BundleSaveDirName = "AssetBundles";
  static constexpr const char* DependFileName = "dep.all";
  static constexpr const char* VersionDepAll = "version.all";

  // Application::persistentDataPath() + "/AssetBundles"; created when missing.
  std::string BundleCacheDir() const;
  // The shipped copy of `path` (a plain file name): with `forWWW` the location for the engine's
  // web reads ("package://AssetBundles/<path>"), otherwise the file inside the package
  // directory.
  std::string GetBundleSourceFile(const std::string& path, bool forWWW) const;

 private:
  mutable std::string m_madeCacheDir;  // the cache directory once it was seen to exist
};

enum class LoadState : std::int32_t { State_None = 0, State_Loading = 1, State_Error = 2, State_Complete = 3 };

// The running batch of the pipeline, handed to AssetBundleManager::onProgress after every loader
// of the batch finished.
struct AssetBundleLoadProgress {
  int total = 0;     // loaders in the batch
  int complete = 0;  // loaders finished
  AssetBundleLoader* loader = nullptr;  // the one that just finished
};

// Receives the loaded bundle's info; null when it could not be loaded.
using LoadAssetCompleteHandler = std::function<void(const std::shared_ptr<AssetBundleInfo>&)>;

// One bundle request of the pipeline (see AssetBundleManager). Shared: the manager's loader
// cache and queues, dependants and callers hold it.
class AssetBundleLoader : public std::enable_shared_from_this<AssetBundleLoader> {
 public:
  AssetBundleLoader();
  virtual ~AssetBundleLoader() = default;

  // The request reaches the loader: start, serve again, or fail (see the kinds).
  virtual void Start() = 0;
  // Reads the bundle (once it holds a load slot).
  virtual void LoadBundle() {}
  virtual bool isComplete() const { return state == LoadState::State_Complete || state == LoadState::State_Error; }
  virtual void Complete();
  virtual void Error();

  // Higher priority first; equal priorities by smaller id (earlier made) first.
  int CompareTo(const AssetBundleLoader& other) const;
  // Sets the priority and raises every dependency loader of lower priority to it, recursively.
  void SetPriority(int value);
  // Drops the info and returns to State_None with priority 0 (the info was disposed).
  void ResetAfterUnload();

  std::vector<LoadAssetCompleteHandler> onComplete;
  std::string bundleName;  // full name
  std::shared_ptr<const AssetBundleData> bundleData;
  std::shared_ptr<AssetBundleInfo> bundleInfo;
  Ref<AssetBundleManager> bundleManager;
  LoadState state = LoadState::State_None;
  std::vector<std::shared_ptr<AssetBundleLoader>> depLoaders;
  int prority = 0;
  int id = 0;
  bool holdsSlot = false;  // took one of the manager's load slots

 protected:
  // Hands `info` to the handlers added so far, once (the list is cleared before the calls).
  void ServeHandlers(const std::shared_ptr<AssetBundleInfo>& info);
};

// The loader of a bundle that the shipped set lists.
class MobileAssetBundleLoader final : public AssetBundleLoader {
 public:
  void Start() override;
  void LoadBundle() override;
  void Complete() override;
  void Error() override;

  // Routines of LoadBundle, run on the manager.
  static Routine LoadFromCachedFile(std::shared_ptr<MobileAssetBundleLoader> self, std::string path);
  static Routine LoadFromPackage(std::shared_ptr<MobileAssetBundleLoader> self, std::string url, std::string cached);

 private:
  void LoadDependencies();
  void OnDependencyFinished();
  // True when `target` waits, through dependency loaders already made, on this loader.
  bool WaitsOnMe(const AssetBundleLoader& target) const;
  void Finish(AssetBundle* bundle);

  int _currentLoadingDepCount = 0;
  Ref<AssetBundle> _bundle;
  bool _hasError = false;
  std::string _assetBundleCachedFile;
  std::string _assetBundleSourceFile;
};

// Knows where every bundle file lies and opens bundles for the rest of the system.
//
// At start Init reads the shipped "version.all" and "dep.all" (text or binary form) from the
// package's "AssetBundles" directory. Bundles are named by the lower-case hex SHA-1 of the
// lower-cased asset path + ".ab" (BundleName). Two ways of loading:
//   - direct, by name: LoadBN / LoadSN / LoadFN (synchronous) and LoadAsync(bundleName, cb);
//     they open the cached copy when the downloaded-bundle source says so (see
//     SetDownloadedBundleSource), else the shipped one when the shipped set lists the name;
//   - the pipeline, LoadAsync(path, [prority,] handler): a loader per bundle, dependencies
//     first, at most MAX_REQUEST reads in flight, an AssetBundleInfo per loaded bundle with
//     reference counts, unloaded by the periodic pass (UnloadUnusedBundle, every 5 s) once
//     nothing holds it and its minimum lifetime has passed.
//
// Names read from a dependency file become file names only when they are plain names
// (IsPlainBundleName); others are refused with an error and treated as missing.
// Main thread only.
class AssetBundleManager final : public SingletonBehaviour<AssetBundleManager> {
  SANDTRAY_TYPE(AssetBundleManager, SingletonBehaviour<AssetBundleManager>)

 public:
  static constexpr int MAX_REQUEST = 100;
  static constexpr double kUnusedCheckInterval = 5.0;  // seconds between unloading passes
  static constexpr int kMaxUnloadPerPass = 20;
  static inline const char* version = "0.1.0";
  static inline bool enableLog = true;  // log every unload

  AssetBundleManager() = default;
  ~AssetBundleManager() override;

  // Makes the path resolver and starts the unloading pass (now, then every 5 s).
  void Awake() override;
  // Moves new requests into the running batch and hands free load slots to waiting loaders.
  void Update() override;
  // RemoveAll.
  void OnDestroy() override;

  // --- start ---
  // Reads the shipped version and dependency files (a routine), then calls `callback` once.
  // A file that cannot be read is logged ("{0} not exist!") and skipped. Callers that ask while
  // a read is under way are all called back, once each, in the order they asked.
  void Init(std::function<void()> callback);
  // Reads a dependency set of either form from `depStream` into depInfoReader (a stream that
  // is neither form leaves it absent; a damaged one is logged and leaves it absent), then calls
  // `callback` when set.
  void Init(std::istream& depStream, std::function<void()> callback);
  // Installs the update manager's answers (null: the shipped set answers alone).
  // REQUIRES: `source` outlives its installation (it removes itself before it goes).
  void SetDownloadedBundleSource(IDownloadedBundleSource* source) { m_downloaded = source; }
  IDownloadedBundleSource* downloadedBundleSource() const { return m_downloaded; }

  // --- names ---
  // Lower-case hex SHA-1 of the lower-cased `assetPath`, then ".ab".
  static std::string BundleName(const std::string& assetPath);
  // depInfoReader's exact short-name lookup; empty when absent.
  std::string GetAssetBundleFullName(const std::string& shortFileName) const;
  // The current record for a short name (the downloaded-bundle source's answer, else the
  // shipped set's lower-casing lookup); null when none.
  std::shared_ptr<const AssetBundleData> GetCurrentRecordByShortName(const std::string& shortName) const;

  // --- direct loading ---
  AssetBundle* LoadSN(const std::string& shortName);
  AssetBundle* LoadFN(const std::string& fullName);
  AssetBundle* LoadBN(const std::string& bundleName);
  // Calls `onComplete` with the bundle, or null (at once when there is no file).
  void LoadAsync(const std::string& bundleName, std::function<void(AssetBundle*)> onComplete);

  // --- pipeline ---
  std::shared_ptr<AssetBundleLoader> LoadAsync(const std::string& path, LoadAssetCompleteHandler handler);
  std::shared_ptr<AssetBundleLoader> LoadAsync(const std::string& path, int prority, LoadAssetCompleteHandler handler);
  // The loaded info of an asset path (by the naming rule); null when none.
  std::shared_ptr<AssetBundleInfo> GetBundleInfo(const std::string& key) const;
  void RemoveBundle(const std::string& key);
  // Disposes unused infos, at most 20 per call, and nothing while a batch loads unless `force`.
  void UnloadUnusedBundle(bool force);
  // Stops the routines and loads, disposes every info, forgets every loader.
  void RemoveAll();

  // --- queries ---
  std::size_t loadedCount() const { return _loadedAssetBundle.size(); }
  int requestRemain() const { return _requestRemain; }
  const std::unordered_map<std::string, std::shared_ptr<AssetBundleInfo>>& loadedAssetBundles() const {
    return _loadedAssetBundle;
  }

  // Shipped version number (0 until read) and dependency set (null until read).
  std::int64_t VersionDepAll = 0;
  std::shared_ptr<AssetBundleDataReader> depInfoReader;
  std::unique_ptr<AssetBundlePathResolver> pathResolver;
  std::function<void(const AssetBundleLoadProgress&)> onProgress;
  bool isCurrentLoading = false;

 private:
  friend class AssetBundleLoader;
  friend class MobileAssetBundleLoader;

  Routine LoadDepInfo();
  Routine CheckUnusedBundle();
  Routine LoadBundleAsync(std::string path, std::function<void(AssetBundle*)> onComplete);

  // The file to open for a full name, or empty (the warning "Load AB Is Null : " is the
  // caller's).
  std::string ChooseFile(const std::string& name) const;
  std::shared_ptr<AssetBundleLoader> CreateLoader(const std::string& name, const std::string& path);
  void Enqueue(const std::shared_ptr<AssetBundleLoader>& loader);
  void LoadComplete(AssetBundleLoader& loader);
  void LoadError(AssetBundleLoader& loader);
  std::shared_ptr<AssetBundleInfo> CreateBundleInfo(AssetBundleLoader& loader, AssetBundle* bundle);
  void RemoveBundleInfo(const std::shared_ptr<AssetBundleInfo>& info);
  void StartBatch();
  void ServeQueue();

  IDownloadedBundleSource* m_downloaded = nullptr;
  bool m_destroying = false;
  std::function<void()> _initCallback;

  // The pipeline.
  int _requestRemain = MAX_REQUEST;
  std::vector<std::shared_ptr<AssetBundleLoader>> _requestQueue;
  std::vector<std::shared_ptr<AssetBundleLoader>> _currentLoadQueue;
  std::vector<std::shared_ptr<AssetBundleLoader>> _nonCompleteLoaderSet;
  std::vector<std::shared_ptr<AssetBundleLoader>> _thisTimeLoaderSet;
  std::unordered_map<std::string, std::shared_ptr<AssetBundleLoader>> _loaderCache;
  std::unordered_map<std::string, std::shared_ptr<AssetBundleInfo>> _loadedAssetBundle;
  AssetBundleLoadProgress _progress;
};

}  // namespace sandtray
