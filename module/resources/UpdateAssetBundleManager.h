#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "module/core/SingletonBehaviour.h"
#include "module/resources/AssetBundleData.h"
#include "module/resources/DownloadSourceModel.h"
#include "module/resources/IDownloadedBundleSource.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

class AssetBundleDataReader;
class AssetBundleManager;
class AssetBundlePathResolver;
class DownloadFileRequeset;

// The bundle names of a closure (GetAllABName) in the order they were collected, each once.
class BundleNameSet {
 public:
  // Adds `name` unless present; true when added.
  bool Add(const std::string& name);
  bool Contains(const std::string& name) const { return m_seen.count(name) > 0; }
  const std::vector<std::string>& names() const { return m_names; }
  std::size_t size() const { return m_names.size(); }

 private:
  std::vector<std::string> m_names;
  std::unordered_set<std::string> m_seen;
};

// The records of "cache.all": full name -> record, in the order they were added.
class CacheRecordMap {
 public:
  // Adds `record` under its full name, or replaces the record of that name in place.
  void Put(std::shared_ptr<const AssetBundleData> record);
  // True when a record was removed.
  bool Erase(const std::string& fullName);
  // Null when absent.
  const AssetBundleData* Find(std::string_view fullName) const;
  std::vector<const AssetBundleData*> Records() const;
  std::size_t size() const { return m_records.size(); }
  bool empty() const { return m_records.empty(); }
  void Clear();

 private:
  std::vector<std::shared_ptr<const AssetBundleData>> m_records;
  std::unordered_map<std::string, std::size_t> m_index;
};

// Keeps the module's three views of its bundles apart and decides, bundle by bundle, which copy
// is current, and fetches bundles in prioritised batches:
//   - the shipped set: the bundle manager's dependency set and version (read at start);
//   - the downloaded set: the newest "dep.all" and "version.all" fetched from the remote
//     directory DownloadDepAllUrl into the bundle cache directory;
//   - the cache: bundle files fetched into that directory, listed in "cache.all".
// A bundle's copy is chosen by comparing content hashes; version numbers only decide whether the
// downloaded set is newer than the shipped one. The bundle manager asks IsLoadDownloadAB (the
// manager installs itself as its downloaded-bundle source while it lives).
//
// Files, all in the bundle cache directory (AssetBundlePathResolver::BundleCacheDir):
//   version.all  the version last fetched; dep.all  the dependency file fetched for it (text
//   form); cache.all  records of the bundles present (text form); "<full name>" the bundles.
// Every file is replaced as a whole (a temporary file renamed over it), so a kill at any moment
// leaves each either old or new. A new version and its dependency file are fetched to side
// files first and put in place only together (dep.all before version.all), once the dependency
// file was read; a bundle is recorded in cache.all only after its file, checked against its
// record's MD5, is in place, and a record whose file is about to be replaced leaves cache.all
// first. So every record of cache.all names a file that exists and matches its hash. While a
// batch brings files, cache.all is rewritten at most every kCacheWriteInterval seconds and
// whenever a batch completes or a file fails (a kill in between only makes the files of that
// moment fetched again).
//
// The download queue: FillDownloadSourceData expands a batch's short names to the bundles that
// must be fetched (with their dependencies); BeginDownloadSource queues it; every frame Update
// works on the head batch only, one file in flight at a time, in the batch's order. A failed file
// is fetched again after a delay that doubles from kFirstRetryDelay up to kMaxRetryDelay seconds
// of the engine's unscaled clock; the batch waits until every file arrived (later batches wait
// too). A request the web layer refuses to send (no network) counts as a failure.
//
// Names read from a dependency file are used as file names only when plain
// (IsPlainBundleFileName); any other is refused with an error and treated as not listed.
// Main thread only. Requires the bundle manager to have read the shipped files before
// InitDepFileHelper runs.
class UpdateAssetBundleManager final : public SingletonBehaviour<UpdateAssetBundleManager>,
                                       public IDownloadedBundleSource {
  SANDTRAY_TYPE(UpdateAssetBundleManager, SingletonBehaviour<UpdateAssetBundleManager>)

 public:
  static constexpr double kFirstRetryDelay = 0.5;  // seconds before the first new try of a file
  static constexpr double kMaxRetryDelay = 30.0;   // the longest wait between tries
  // Seconds (wall clock) at most between rewrites of cache.all while a batch brings files.
  static constexpr double kCacheWriteInterval = 0.25;
  // Side files of an update check, beside the files they replace.
  static constexpr const char* kVersionSideSuffix = ".download";

  UpdateAssetBundleManager() = default;
  ~UpdateAssetBundleManager() override;

  // Makes the path resolver and installs this manager as the bundle manager's
  // downloaded-bundle source.
  void Awake() override;
  // Works on the download queue.
  void Update() override;
  // Uninstalls from the bundle manager.
  void OnDestroy() override;

  // --- paths (the cache directory is created when first asked for) ---
  std::string CacheDir() const;
  std::string CacheVersionFilePath() const;
  std::string DownloadDepAllFilePath() const;
  std::string CacheDepAllFilePath() const;

  // --- views ---
  // Rebuilds the views from disk, then calls `action` when set: CacheVersionAll from
  // "version.all" (kept when absent), the shipped version and set from the bundle manager, the
  // downloaded set from "dep.all" (the shipped set when absent), IsDownloadABVersionHigher.
  // A version file that is not a number or a damaged dependency file throws
  // UpdateAssetBundleError (the views then stay as they were); `action` is not called.
  void InitDepFileHelper(std::function<void()> action);
  // Looks for an update: re-reads the cache records, fetches "version.all" from
  // DownloadDepAllUrl and, when its number is greater than both the cached and the shipped
  // version, "dep.all" too; puts them in place and rebuilds the views (InitDepFileHelper), then
  // calls `succAction`. Any failure (a fetch, a version text that is not a number, a dependency
  // file that does not read, a file that cannot be put in place) calls `errorAction` with a
  // text naming it instead, and leaves both files and the views as they were. Logs
  // "#trc#==>进入更新." first. Errors reading the cache records throw out of this call.
  void InitDepFile(std::function<void()> succAction, std::function<void(const std::string&)> errorAction);

  // True when the bundle `abName` (full name) must be fetched: the downloaded set lists it, and
  // neither the shipped set nor the cache has a record with its hash.
  bool IsReallyToDownload(const std::string& abName);
  // True when the bundle must be loaded from the cache: the downloaded set is newer than the
  // shipped one, lists it, and the shipped set lacks it or has another hash.
  bool IsLoadDownloadAB(const std::string& abName) override;
  // The current record for a short name: the downloaded one when it exists, the downloaded set
  // is newer and the shipped record is absent or differs; else the shipped one (null if none).
  std::shared_ptr<const AssetBundleData> GetAssetBundleInfoByShortName(const std::string& assetName) override;

  // The cache's records, read from "cache.all" on first use (ReadCacheDepAll) and kept.
  const CacheRecordMap& CacheDepAll();
  // Reads "cache.all" anew, keeps the records whose bundle file exists, rewrites the file with
  // them and returns them (also kept as CacheDepAll). Removes temporary files that a killed
  // process left in the cache directory. A damaged "cache.all" throws
  // UpdateAssetBundleError (File or Format, from the dependency file reader).
  const CacheRecordMap& ReadCacheDepAll();
  // Records a finished download: puts `data` into CacheDepAll (adding or replacing) and rewrites
  // "cache.all". A write failure is logged; the record then stays in memory only.
  void WriterCacheDepAll(const AssetBundleData& data);
  // Adds `abd`'s full name to `depInfo`, then its dependencies depth first, each followed once
  // through the downloaded set (a dependency it does not list is collected, not followed).
  void GetAllABName(BundleNameSet& depInfo, const AssetBundleData& abd) const;

  // --- download queue ---
  // Fills `model->download` with the bundles of `sourceList` (short names) and their
  // dependencies that must be fetched, in that order; unknown short names are skipped. A
  // non-empty list that needs nothing leaves the batch Complete, else None. Returns `model`.
  DownloadSourceModel* FillDownloadSourceData(DownloadSourceModel* model, const std::vector<std::string>& sourceList);
  // Queues the batch (once); one that is not Complete becomes Waiting and the queue is sorted:
  // the batch at work first, then by descending priority (queueing order among equals).
  void BeginDownloadSource(DownloadSourceModel* model);
  // The queued batches, head first (destroyed ones are dropped on the next frame).
  std::vector<DownloadSourceModel*> QueuedBatches() const;
  // True while a bundle request is in flight.
  bool IsFileInFlight() const { return m_inFlight.active; }
  // Seconds (unscaled clock) before `fullName` is tried again; 0 when it may be tried now.
  double RetryWait(const std::string& fullName) const;

  // --- state (the scripts read and write these) ---
  std::string DownloadDepAllUrl;
  std::int64_t InsideVersionAll = 0;
  std::int64_t CacheVersionAll = 0;
  std::int64_t DownloadVersionAll = 0;
  bool IsDownloadABVersionHigher = false;
  // The shipped set (the bundle manager's) and the downloaded set (the shipped one when no
  // "dep.all" was fetched). Null until InitDepFileHelper ran (with the shipped set read).
  std::shared_ptr<AssetBundleDataReader> InsideDepAll;
  std::shared_ptr<AssetBundleDataReader> DownloadDepAll;

 private:
  struct Retry {
    double notBefore = 0.0;  // unscaled time
    double delay = 0.0;      // the wait after the next failure
  };
  struct InFlight {
    bool active = false;
    Ref<DownloadSourceModel> model;
    std::string name;
    Ref<Component> request;  // the request component
  };

  // Sends a file request from this object; false (nothing sent, nothing called) when the
  // request was refused before sending.
  bool SendFile(const std::string& savePath, const std::string& url, const std::string& expectedMd5,
                std::function<void(const std::string& savePath)> onSucc,
                std::function<void(const std::string& savePath, const std::string& error)> onError);
  void OnVersionFetched(std::function<void()> succAction, std::function<void(const std::string&)> errorAction);
  void OnDepFetched(std::function<void()> succAction, std::function<void(const std::string&)> errorAction);
  // Removes the side files of an update check.
  void DiscardSideFiles() const;
  // An update check that failed: the side files go, and the scripts hear the error.
  void FailCheck(const std::function<void(const std::string&)>& errorAction, const std::string& error);
  void WriteCacheFile();
  // Writes cache.all when records were added since its last write.
  void FlushCacheFile();
  void UpdateDownloadSourceQueue();
  // Sends the request for `entry` of `model`; false when it could not be sent (a failure).
  bool StartBundleDownload(DownloadSourceModel& model, std::size_t index);
  void OnBundleArrived(const Ref<DownloadSourceModel>& model, const std::string& name);
  void OnBundleFailed(const Ref<DownloadSourceModel>& model, const std::string& name, const std::string& error);
  void NoteFailure(const std::string& name);
  // The downloaded set's record for `name`, or null; logs and refuses a name that is not plain.
  const AssetBundleData* DownloadedRecord(const std::string& name) const;
  void SortQueue();

  std::unique_ptr<AssetBundlePathResolver> m_pathResolver;
  CacheRecordMap m_cacheDepAll;
  bool m_cacheRead = false;
  bool m_cacheDirty = false;       // records of arrived files not yet in the file
  double m_lastCacheWrite = -1e9;  // wall-clock seconds of the last rewrite
  std::vector<Ref<DownloadSourceModel>> m_queue;
  std::unordered_map<std::string, Retry> m_retry;
  InFlight m_inFlight;
  Ref<Component> m_lastRequest;  // the request SendFile made last
  Ref<AssetBundleManager> m_bundles;  // the bundle manager this one is installed in
  // Indices of the files the current walk skipped, kept to reuse their storage.
  std::vector<std::size_t> m_skipped;
};

// A version or dependency file of the bundle cache that cannot be read; the message names it.
class UpdateAssetBundleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace sandtray
