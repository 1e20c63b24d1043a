/*
 * Finds, loads and unloads asset bundles. Init reads the shipped version and dependency files;
 * LoadAsync by path makes or reuses a loader, and Update starts the collected loaders and serves
 * the request queue within a limited number of slots. A loader starts its dependencies, queues
 * itself once they have finished, opens the cached copy or reads the package, makes an
 * AssetBundleInfo and reports to LoadComplete, which frees the slot. A periodic pass disposes
 * unused infos, which resets their loaders for another load. LoadBN, LoadSN and LoadFN bypass both
 * queue and infos.
 */
#include "module/resources/AssetBundleManager.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

#include "module/resources/AssetBundleDataForm.h"
#include "module/resources/AssetBundleDataReader.h"
#include "module/resources/BundleNaming.h"
#include "module/resources/IDownloadedBundleSource.h"
#include "module/resources/MissAssetBundleLoader.h"
#include "module/resources/ObjectPool.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleCreateRequest.h"
#include "platform/assets/BundleArchive.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Debug.h"
#include "platform/web/DownloadHandler.h"
#include "platform/web/WebRequest.h"
#include "platform/web/WebRequestAsyncOperation.h"

namespace sandtray {

SANDTRAY_REGISTER(AssetBundleManager) {}

namespace fs = std::filesystem;

namespace {

// The shared record of `fullName` in `reader`; null when unlisted.
std::shared_ptr<const AssetBundleData> RecordOf(const AssetBundleDataReader& reader, std::string_view fullName) {
  // The returned pointer shares ownership, so loaders and infos keep their record after Init has
  // replaced depInfoReader.
  auto found = reader.infoMap.find(fullName);
  return found == reader.infoMap.end() ? nullptr : found->second;
}

// A name from a dependency file becomes a file name only when it is plain.
bool AcceptFileName(const std::string& name) {
  if (IsPlainBundleFileName(name)) return true;
  Debug::LogError("AssetBundleManager: refused the bundle name \"" + name +
                  "\": a dependency file's name must be a plain file name");
  return false;
}

// What a web read of a shipped file gave: the request with the bytes, or nothing (ReadShipped
// logs the failure).
struct ShippedRead {
  // Keeps the downloaded bytes alive; the handler's data() is only a view.
  std::shared_ptr<WebRequest> request;
  bool ok = false;
};

// Ids rise in order of creation, which CompareTo uses to break ties.
std::int64_t g_nextLoaderId = 0;

enum class CachedCopy { None, Mapped, Other };

// What lies at `path`: nothing (or nothing readable), a bundle in the run-time form, which
// opens by mapping without reading its body (so opening it on the main thread costs no more
// than handing it to a reader thread), or anything else (the download form, a damaged file),
// which goes to a reader thread. One open and one read of the header.
CachedCopy InspectCachedCopy(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return CachedCopy::None;
  std::array<std::uint8_t, BundleArchive::kHeaderSize> bytes{};
  const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
  ::close(fd);
  // A file shorter than the header, an empty one included, still counts as a cached copy and is
  // left to the reader thread.
  if (got != static_cast<ssize_t>(bytes.size())) return CachedCopy::Other;
  BundleHeader header;
  BundleArchive::Error error;
  return BundleArchive::DecodeHeader(bytes, header, error) && header.form() == BundleForm::Runtime ? CachedCopy::Mapped
                                                                                                : CachedCopy::Other;
}

}  // namespace

// --- AssetBundlePathResolver ---------------------------------------------------------------

AssetBundlePathResolver::AssetBundlePathResolver() { instance = this; }

AssetBundlePathResolver::~AssetBundlePathResolver() {
  // A resolver made later may have taken over `instance`; that one must stay registered.
  if (instance == this) instance = nullptr;
}

std::string AssetBundlePathResolver::BundleCacheDir() const {
  std::string dir = Application::persistentDataPath() + "/" + BundleSaveDirName;
  // Looked at until it exists; a directory removed later is made again by the next write that
  // fails (see MobileAssetBundleLoader::LoadFromPackage).
  if (dir != m_madeCacheDir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) fs::create_directories(dir, ec);
    // On failure m_madeCacheDir stays as it was, so the next call tries again; the path is
    // returned either way.
    if (ec)
      Debug::LogError("AssetBundleManager: cannot create the bundle cache directory '" + dir + "': " + ec.message());
    else
      m_madeCacheDir = dir;
  }
  return dir;
}

std::string AssetBundlePathResolver::GetBundleSourceFile(const std::string& path, bool forWWW) const {
  if (forWWW) return std::string("package://") + BundleSaveDirName + "/" + path;
  return Application::packagePath() + "/" + BundleSaveDirName + "/" + path;
}

// --- AssetBundleLoader ---------------------------------------------------------------------

AssetBundleLoader::AssetBundleLoader() : id(static_cast<int>(++g_nextLoaderId)) {}

// Higher prority sorts first, then the older loader: prority 5 with id 9 goes before prority 0
// with id 3, which goes before prority 0 with id 7.
int AssetBundleLoader::CompareTo(const AssetBundleLoader& other) const {
  if (prority != other.prority) return prority > other.prority ? -1 : 1;
  if (id != other.id) return id < other.id ? -1 : 1;
  return 0;
}

// Dependencies are raised but not lowered: with value 5, one at 2 becomes 5 and one at 7 stays. A
// cycle ends the recursion, because a loader already at `value` is not entered again.
void AssetBundleLoader::SetPriority(int value) {
  prority = value;
  for (const std::shared_ptr<AssetBundleLoader>& dep : depLoaders)
    if (dep && dep->prority < value) dep->SetPriority(value);
}

// Runs from the info's onUnloaded. State_None makes the next Start load again, while depLoaders
// and bundleData remain for reuse.
void AssetBundleLoader::ResetAfterUnload() {
  bundleInfo.reset();
  state = LoadState::State_None;
  prority = 0;
}

void AssetBundleLoader::ServeHandlers(const std::shared_ptr<AssetBundleInfo>& info) {
  std::vector<LoadAssetCompleteHandler> handlers;
  // The list is swapped out first, so a handler may add another to this loader without disturbing
  // the loop, and each one is served once.
  handlers.swap(onComplete);
  for (LoadAssetCompleteHandler& handler : handlers)
    if (handler) handler(info);
}

void AssetBundleLoader::Complete() {
  state = LoadState::State_Complete;
  ServeHandlers(bundleInfo);
  if (AssetBundleManager* manager = bundleManager.get()) manager->LoadComplete(*this);
}

// Handlers get a null info. A waiting dependant ignores that argument, so a failed dependency does
// not hold it up.
void AssetBundleLoader::Error() {
  state = LoadState::State_Error;
  bundleInfo.reset();
  ServeHandlers(nullptr);
  if (AssetBundleManager* manager = bundleManager.get()) manager->LoadError(*this);
}

// --- MobileAssetBundleLoader ---------------------------------------------------------------

void MobileAssetBundleLoader::Start() {
  // Error sets _hasError, so a loader that failed once answers later starts with an error instead
  // of reading again. RemoveAll empties the loader cache, after which a new loader can try.
  if (_hasError) {
    state = LoadState::State_Error;
    Error();
    return;
  }
  switch (state) {
    // Complete keeps an existing info here and only serves the handlers added since.
    case LoadState::State_Complete: Complete(); break;
    case LoadState::State_Error: Error(); break;
    case LoadState::State_None:
      // Must precede LoadDependencies: WaitsOnMe follows only loading dependencies, and
      // OnDependencyFinished queues only a loading loader.
      state = LoadState::State_Loading;
      LoadDependencies();
      break;
    case LoadState::State_Loading: break;
  }
}

// Walks the depLoaders links from `target`, with `seen` ending loops. If A and B depend on each
// other and A starts first, A waits for B and starts it; B then asks about A, reaches itself
// through A's links and goes on without waiting.
bool MobileAssetBundleLoader::WaitsOnMe(const AssetBundleLoader& target) const {
  std::vector<const AssetBundleLoader*> stack{&target};
  std::unordered_set<const AssetBundleLoader*> seen;
  while (!stack.empty()) {
    const AssetBundleLoader* at = stack.back();
    stack.pop_back();
    if (at == this) return true;
    if (!seen.insert(at).second) continue;
    for (const std::shared_ptr<AssetBundleLoader>& dep : at->depLoaders)
      if (dep && dep->state == LoadState::State_Loading) stack.push_back(dep.get());
  }
  return false;
}

void MobileAssetBundleLoader::LoadDependencies() {
  AssetBundleManager* manager = bundleManager.get();
  if (manager == nullptr) return;
  // After an unload the links are still there and are used again. An empty path makes CreateLoader
  // look for the full name alone, and a bundle listing itself is skipped.
  if (depLoaders.empty() && bundleData) {
    for (const std::string& dependency : bundleData->dependencies) {
      std::shared_ptr<AssetBundleLoader> dep = manager->CreateLoader(dependency, std::string());
      if (dep.get() != this) depLoaders.push_back(std::move(dep));
    }
  }
  // A dependency must not queue behind less urgent work than the loader that waits for it.
  for (const std::shared_ptr<AssetBundleLoader>& dep : depLoaders)
    if (dep->prority < prority) dep->SetPriority(prority);

  // A dependency that (through loaders already started) waits on this one is not waited for:
  // a cycle in the dependency file would otherwise stop both forever.
  std::vector<std::shared_ptr<AssetBundleLoader>> pending;
  for (const std::shared_ptr<AssetBundleLoader>& dep : depLoaders)
    if (!dep->isComplete() && !WaitsOnMe(*dep)) pending.push_back(dep);
  // One count more than the dependencies, taken back below: a dependency that finishes while it
  // is being started must not let this loader go before the others are started.
  _currentLoadingDepCount = static_cast<int>(pending.size()) + 1;
  // A handler holding a shared pointer would keep this loader alive through its dependency, and in
  // a cycle both would stay.
  std::weak_ptr<AssetBundleLoader> weak = weak_from_this();
  for (const std::shared_ptr<AssetBundleLoader>& dep : pending) {
    dep->onComplete.push_back([weak](const std::shared_ptr<AssetBundleInfo>&) {
      if (auto self = std::static_pointer_cast<MobileAssetBundleLoader>(weak.lock())) self->OnDependencyFinished();
    });
    dep->Start();
  }
  OnDependencyFinished();
}

void MobileAssetBundleLoader::OnDependencyFinished() {
  // The state test drops a loader that is no longer loading by the time its last dependency
  // finishes.
  if (--_currentLoadingDepCount != 0 || state != LoadState::State_Loading) return;
  if (AssetBundleManager* manager = bundleManager.get()) manager->Enqueue(shared_from_this());
}

// ServeQueue has already given this loader a slot, so each path has to end in Complete or Error,
// through which LoadComplete gives the slot back.
void MobileAssetBundleLoader::LoadBundle() {
  AssetBundleManager* manager = bundleManager.get();
  if (manager == nullptr || !AcceptFileName(bundleName)) {
    Error();
    return;
  }
  _assetBundleCachedFile = manager->pathResolver->BundleCacheDir() + "/" + bundleName;
  _assetBundleSourceFile = manager->pathResolver->GetBundleSourceFile(bundleName, true);
  auto self = std::static_pointer_cast<MobileAssetBundleLoader>(shared_from_this());
  // A cached copy in the run-time form is mapped at once; another goes to a reader thread.
  switch (InspectCachedCopy(_assetBundleCachedFile)) {
    // This can complete the loader before LoadBundle returns, which ServeQueue allows for.
    case CachedCopy::Mapped: Finish(AssetBundle::LoadFromFile(_assetBundleCachedFile)); break;
    case CachedCopy::Other:
      manager->StartRoutine("LoadFromCachedFile", LoadFromCachedFile(self, _assetBundleCachedFile));
      break;
    case CachedCopy::None:
      manager->StartRoutine("LoadFromPackage", LoadFromPackage(self, _assetBundleSourceFile, _assetBundleCachedFile));
      break;
  }
}

// `self` and `path` are taken by value so that they live in the coroutine's frame across the wait;
// references could dangle once LoadBundle has returned.
Routine MobileAssetBundleLoader::LoadFromCachedFile(std::shared_ptr<MobileAssetBundleLoader> self, std::string path) {
  std::shared_ptr<AssetBundleCreateRequest> open = AssetBundle::LoadFromFileAsync(path);
  co_await open;
  self->Finish(open->assetBundle());
}

Routine MobileAssetBundleLoader::LoadFromPackage(std::shared_ptr<MobileAssetBundleLoader> self, std::string url,
                                                 std::string cached) {
  std::shared_ptr<WebRequest> request;
  try {
    request = WebRequest::Get(url);
    co_await request->SendWebRequest();
  } catch (const std::exception& error) {
    Debug::LogError("AssetBundleManager: cannot read '" + url + "': " + error.what());
    self->Error();
    co_return;
  }
  if (request->result() != WebRequestResult::Success) {
    self->Error();
    co_return;
  }
  // The copy in the cache directory serves the next loads; when it cannot be written, the
  // bundle is opened from the bytes read.
  std::span<const std::uint8_t> bytes = request->downloadHandler()->data();
  AtomicFile file;
  bool opened = file.Open(cached, AtomicFile::Options{false});
  // BundleCacheDir stops looking once it has made the directory, so one removed since is made
  // again here before a second attempt.
  if (!opened) {
    std::error_code ec;
    fs::create_directories(fs::path(cached).parent_path(), ec);
    opened = file.Open(cached, AtomicFile::Options{false});
  }
  if (opened && file.Write(bytes) && file.Commit()) {
    // Lets go of the download before the copy is opened, so the bytes need not stay in memory
    // during that read.
    request.reset();
    std::shared_ptr<AssetBundleCreateRequest> open = AssetBundle::LoadFromFileAsync(cached);
    co_await open;
    self->Finish(open->assetBundle());
    co_return;
  }
  Debug::LogWarning("AssetBundleManager: cannot write '" + cached + "': " + file.error());
  AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes);
  request.reset();
  self->Finish(bundle);
}

// The ways of opening a bundle meet here, and a null bundle becomes an error for all of them.
void MobileAssetBundleLoader::Finish(AssetBundle* bundle) {
  if (bundle == nullptr) {
    Error();
    return;
  }
  _bundle = Ref<AssetBundle>(bundle);
  Complete();
}

void MobileAssetBundleLoader::Complete() {
  AssetBundleManager* manager = bundleManager.get();
  // False for a finished loader that is started again: its info and the links to dependencies are
  // kept, not built twice.
  if (state != LoadState::State_Complete || !bundleInfo) {
    state = LoadState::State_Complete;
    if (manager != nullptr) {
      bundleInfo = manager->CreateBundleInfo(*this, _bundle.get());
      bundleInfo->MarkReady();
      // The loader owns the info, so a strong pointer in the info's callback would make the two
      // keep each other alive.
      std::weak_ptr<AssetBundleLoader> weak = weak_from_this();
      bundleInfo->onUnloaded = [weak](AssetBundleInfo&) {
        if (auto self = weak.lock()) self->ResetAfterUnload();
      };
      // Linked before the handlers run, so they receive an info that already holds its
      // dependencies. A dependency not waited for because of a cycle may have no info yet and is
      // then not held, so the infos do not hold each other in a ring.
      for (const std::shared_ptr<AssetBundleLoader>& dep : depLoaders)
        if (dep->bundleInfo) bundleInfo->AddDependency(dep->bundleInfo);
    }
  }
  // Handlers come before LoadComplete, so they can retain the info before the batch may end and
  // unloading is allowed again.
  ServeHandlers(bundleInfo);
  if (manager != nullptr) manager->LoadComplete(*this);
}

void MobileAssetBundleLoader::Error() {
  _hasError = true;
  AssetBundleLoader::Error();
}

// --- AssetBundleManager: start -----------------------------------------------------------------

AssetBundleManager::~AssetBundleManager() = default;

void AssetBundleManager::Awake() {
  // Init needs the resolver for its file addresses, so Awake has to run first.
  pathResolver = std::make_unique<AssetBundlePathResolver>();
  StartRoutine("CheckUnusedBundle", CheckUnusedBundle());
}

void AssetBundleManager::OnDestroy() {
  // Tells RemoveAll not to start the unloading pass again.
  m_destroying = true;
  RemoveAll();
}

void AssetBundleManager::Init(std::function<void()> callback) {
  // Two callers may ask while the files are being read (the start-up chain and an update):
  // each one's callback runs once, in the order they asked, when a read finishes.
  if (_initCallback && callback)
    _initCallback = [first = std::move(_initCallback), second = std::move(callback)] {
      first();
      second();
    };
  else if (callback)
    _initCallback = std::move(callback);
  StartRoutine("LoadDepInfo", LoadDepInfo());
}

namespace {

// Reads the shipped file at `url`; a failure is logged as "{0} not exist!".
Routine ReadShipped(std::string url, ShippedRead& out) {
  // `out` belongs to the awaiting routine, which must therefore wait for this one before its
  // ShippedRead goes out of scope.
  try {
    out.request = WebRequest::Get(url);
    co_await out.request->SendWebRequest();
    out.ok = out.request->result() == WebRequestResult::Success;
  } catch (const std::exception& error) {
    Debug::LogError("AssetBundleManager: cannot read '" + url + "': " + error.what());
    out.ok = false;
  }
  if (!out.ok) Debug::Log(url + " not exist!");
}

}  // namespace

// Reads the version file, then the dependency file. Either may fail without stopping the other;
// the previous value or reader then stays, and the callbacks still run, so a callback is no proof
// of success.
Routine AssetBundleManager::LoadDepInfo() {
  {
    const std::string url = pathResolver->GetBundleSourceFile(AssetBundlePathResolver::VersionDepAll, true);
    ShippedRead read;
    co_await ReadShipped(url, read);
    if (read.ok) {
      std::string text = read.request->downloadHandler()->text();
      // Skips whitespace and the three bytes of a UTF-8 byte-order mark. For that mark followed by
      // " 42" and a line end, `first` is 4, `last` is 5 and the value is 42.
      const auto first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
      const auto last = text.find_last_not_of(" \t\r\n");
      std::int64_t value = 0;
      // A blank file gives an empty range, which from_chars rejects, so it is logged like any
      // other bad value.
      const char* begin = first == std::string::npos ? text.data() : text.data() + first;
      const char* end = first == std::string::npos ? text.data() : text.data() + last + 1;
      auto [ptr, ec] = std::from_chars(begin, end, value);
      // The second test refuses trailing text: for "12abc" from_chars succeeds but stops after
      // "12".
      if (ec != std::errc() || ptr != end)
        Debug::LogError("AssetBundleManager: the version file '" + url + "' does not hold a 64-bit integer");
      else
        VersionDepAll = value;
    }
  }
  {
    const std::string url = pathResolver->GetBundleSourceFile(AssetBundlePathResolver::DependFileName, true);
    ShippedRead read;
    co_await ReadShipped(url, read);
    if (read.ok) {
      std::span<const std::uint8_t> bytes = read.request->downloadHandler()->data();
      // The stream gets its own copy of the bytes, so the request can be released before parsing.
      std::istringstream stream(std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      read.request.reset();
      Init(stream, nullptr);
    }
  }
  if (_initCallback) {
    // Moved out and cleared first, so a callback that calls Init again begins a new chain.
    auto callback = std::move(_initCallback);
    _initCallback = nullptr;
    callback();
  }
}

void AssetBundleManager::Init(std::istream& depStream, std::function<void()> callback) {
  std::string bytes{std::istreambuf_iterator<char>(depStream), std::istreambuf_iterator<char>()};
  try {
    std::unique_ptr<AssetBundleDataReader> reader = ReadAssetBundleData(bytes);
    // The old reader is replaced only after a successful parse; an exception or a null result
    // leaves it in use.
    if (reader) depInfoReader = std::move(reader);
  } catch (const std::exception& error) {
    Debug::LogError(std::string("AssetBundleManager: the dependency file is refused: ") + error.what());
  }
  if (callback) callback();
}

// --- names ---------------------------------------------------------------------------------

std::string AssetBundleManager::BundleName(const std::string& assetPath) { return BundleFullName(assetPath); }

std::string AssetBundleManager::GetAssetBundleFullName(const std::string& shortFileName) const {
  if (!depInfoReader) return std::string();
  const std::string* full = depInfoReader->GetFullName(shortFileName);
  return full ? *full : std::string();
}

std::shared_ptr<const AssetBundleData> AssetBundleManager::GetCurrentRecordByShortName(const std::string& shortName) const {
  // A downloaded source, once set, answers alone: a name it does not know is not looked for in the
  // shipped set.
  if (m_downloaded != nullptr) return m_downloaded->GetAssetBundleInfoByShortName(shortName);
  if (!depInfoReader) return nullptr;
  const AssetBundleData* record = depInfoReader->GetAssetBundleInfoByShortName(shortName);
  // The lookup by short name gives a plain pointer; going through the full name yields the shared
  // one that callers may keep.
  return record ? RecordOf(*depInfoReader, record->fullName) : nullptr;
}

// --- direct loading ------------------------------------------------------------------------

std::string AssetBundleManager::ChooseFile(const std::string& name) const {
  if (!AcceptFileName(name)) return std::string();
  const std::string cached = pathResolver->BundleCacheDir() + "/" + name;
  std::error_code ec;
  // A downloaded copy goes first, but only while its file exists; otherwise the choice falls back
  // to the shipped bundle.
  if (m_downloaded != nullptr && m_downloaded->IsLoadDownloadAB(name) && fs::is_regular_file(cached, ec)) return cached;
  // Without a reader any plain name is accepted, so direct loads work before Init has finished.
  // With one, an unlisted name gives an empty string, which callers report as a null bundle.
  if (!depInfoReader || depInfoReader->GetAssetBundleInfo(name) != nullptr)
    return pathResolver->GetBundleSourceFile(name, false);
  return std::string();
}

AssetBundle* AssetBundleManager::LoadBN(const std::string& bundleName) {
  const std::string file = ChooseFile(bundleName);
  if (file.empty()) {
    Debug::LogWarning("Load AB Is Null : " + bundleName);
    return nullptr;
  }
  return AssetBundle::LoadFromFile(file);
}

AssetBundle* AssetBundleManager::LoadSN(const std::string& shortName) {
  std::string full;
  if (depInfoReader)
    if (const std::string* found = depInfoReader->GetFullName(ToLowerAscii(shortName))) full = *found;
  if (full.empty()) {
    Debug::LogWarning("Load AB Is Null : " + shortName);
    return nullptr;
  }
  return LoadBN(full);
}

AssetBundle* AssetBundleManager::LoadFN(const std::string& fullName) { return LoadBN(BundleName(fullName)); }

void AssetBundleManager::LoadAsync(const std::string& bundleName, std::function<void(AssetBundle*)> onComplete) {
  const std::string file = ChooseFile(bundleName);
  if (file.empty()) {
    Debug::LogWarning("Load AB Is Null : " + bundleName);
    // A refused name is answered at once, before LoadAsync returns, so the caller must be ready
    // for the callback by then.
    if (onComplete) onComplete(nullptr);
    return;
  }
  StartRoutine(LoadBundleAsync(file, std::move(onComplete)));
}

Routine AssetBundleManager::LoadBundleAsync(std::string path, std::function<void(AssetBundle*)> onComplete) {
  std::shared_ptr<AssetBundleCreateRequest> open = AssetBundle::LoadFromFileAsync(path);
  co_await open;
  if (onComplete) onComplete(open->assetBundle());
}

// --- pipeline ------------------------------------------------------------------------------

std::shared_ptr<AssetBundleLoader> AssetBundleManager::LoadAsync(const std::string& path, LoadAssetCompleteHandler handler) {
  return LoadAsync(path, 0, std::move(handler));
}

std::shared_ptr<AssetBundleLoader> AssetBundleManager::LoadAsync(const std::string& path, int prority,
                                                                 LoadAssetCompleteHandler handler) {
  std::shared_ptr<AssetBundleLoader> loader = CreateLoader(BundleName(path), path);
  // The latest request decides, even if it is lower: the overload without a prority passes 0 and
  // can bring a waiting loader down to 0.
  if (prority != loader->prority) loader->SetPriority(prority);
  // Nothing starts here; the loader is started by Update, so the handler can be added after the
  // loader is made without missing its completion.
  if (handler) loader->onComplete.push_back(std::move(handler));
  // Also holds off unforced unloading until the batch is over.
  isCurrentLoading = true;
  if (std::find(_nonCompleteLoaderSet.begin(), _nonCompleteLoaderSet.end(), loader) == _nonCompleteLoaderSet.end())
    _nonCompleteLoaderSet.push_back(loader);
  if (std::find(_thisTimeLoaderSet.begin(), _thisTimeLoaderSet.end(), loader) == _thisTimeLoaderSet.end())
    _thisTimeLoaderSet.push_back(loader);
  return loader;
}

std::shared_ptr<AssetBundleLoader> AssetBundleManager::CreateLoader(const std::string& name, const std::string& path) {
  // A name already resolved keeps its loader, even when Init has since read another dependency
  // file.
  if (auto cached = _loaderCache.find(name); cached != _loaderCache.end()) return cached->second;
  std::shared_ptr<const AssetBundleData> record;
  if (depInfoReader) {
    record = RecordOf(*depInfoReader, name);
    // Dependencies pass an empty path and skip this second try by short name.
    if (!record && !path.empty())
      if (const AssetBundleData* byShort = depInfoReader->GetAssetBundleInfoByShortName(path))
        record = RecordOf(*depInfoReader, byShort->fullName);
  }
  // A record with a refused name is treated as unlisted and gets a miss loader.
  if (record && !AcceptFileName(record->fullName)) record.reset();
  if (!record) {
    // Not put in the cache, so the same name can still be found after a later Init.
    auto miss = std::make_shared<MissAssetBundleLoader>();
    miss->bundleName = name;
    miss->bundleManager = Ref<AssetBundleManager>(this);
    return miss;
  }
  // One loader per bundle: a bundle asked for by path and by full name shares it.
  if (auto same = _loaderCache.find(record->fullName); same != _loaderCache.end()) {
    // Remembers the alias, so the next request under this name ends at the first lookup.
    _loaderCache.emplace(name, same->second);
    return same->second;
  }
  auto loader = std::make_shared<MobileAssetBundleLoader>();
  loader->bundleData = record;
  loader->bundleName = record->fullName;
  loader->bundleManager = Ref<AssetBundleManager>(this);
  _loaderCache.emplace(name, loader);
  // Does nothing when `name` is already the full name.
  _loaderCache.emplace(record->fullName, loader);
  return loader;
}

void AssetBundleManager::Update() {
  if (!isCurrentLoading) return;
  // Starting comes before serving, so a loader that has nothing to wait for can get a slot in the
  // same Update.
  StartBatch();
  ServeQueue();
}

void AssetBundleManager::StartBatch() {
  if (_nonCompleteLoaderSet.empty()) return;
  std::vector<std::shared_ptr<AssetBundleLoader>> moved;
  // Start may run handlers that call LoadAsync; swapping first sends those loaders to the next
  // Update instead of changing the list being walked.
  moved.swap(_nonCompleteLoaderSet);
  for (const std::shared_ptr<AssetBundleLoader>& loader : moved)
    if (std::find(_currentLoadQueue.begin(), _currentLoadQueue.end(), loader) == _currentLoadQueue.end())
      _currentLoadQueue.push_back(loader);
  // Set before the starts, because a loader that finishes inside Start already reports progress
  // against this total.
  _progress = AssetBundleLoadProgress{static_cast<int>(_currentLoadQueue.size()), 0, nullptr};
  for (const std::shared_ptr<AssetBundleLoader>& loader : moved) loader->Start();
}

void AssetBundleManager::ServeQueue() {
  if (_requestRemain <= 0 || _requestQueue.empty()) return;
  // Sorted on each pass, since SetPriority can change a loader that is already queued.
  std::stable_sort(_requestQueue.begin(), _requestQueue.end(),
                   [](const std::shared_ptr<AssetBundleLoader>& a, const std::shared_ptr<AssetBundleLoader>& b) {
                     return a->CompareTo(*b) < 0;
                   });
  std::size_t taken = 0;
  // LoadBundle may finish at once and let dependants join the queue's end: index, not iterate.
  while (taken < _requestQueue.size() && _requestRemain > 0) {
    // Copied, not referenced: LoadBundle can append to the queue and move its elements.
    std::shared_ptr<AssetBundleLoader> loader = _requestQueue[taken++];
    // A loader finished in the meantime is dropped without using a slot.
    if (loader->isComplete()) continue;
    loader->holdsSlot = true;
    // Taken before LoadBundle because a mapped bundle finishes inside it: with one slot left the
    // count goes 1, 0, 1 and the loop goes on.
    --_requestRemain;
    loader->LoadBundle();
  }
  _requestQueue.erase(_requestQueue.begin(), _requestQueue.begin() + static_cast<std::ptrdiff_t>(taken));
}

void AssetBundleManager::Enqueue(const std::shared_ptr<AssetBundleLoader>& loader) {
  if (_requestRemain < 0) _requestRemain = 0;
  _requestQueue.push_back(loader);
}

void AssetBundleManager::LoadError(AssetBundleLoader& loader) {
  Debug::LogWarning("Cant load AB : " + loader.bundleName);
  // A failed load counts as finished for slots, progress and the end of the batch.
  LoadComplete(loader);
}

void AssetBundleManager::LoadComplete(AssetBundleLoader& loader) {
  // Only a loader served from the queue holds a slot. Clearing the flag keeps a second report,
  // such as from starting a finished loader, from giving one back twice.
  if (loader.holdsSlot) {
    loader.holdsSlot = false;
    ++_requestRemain;
  }
  std::erase_if(_currentLoadQueue, [&loader](const std::shared_ptr<AssetBundleLoader>& l) { return l.get() == &loader; });
  if (onProgress) {
    _progress.loader = &loader;
    // With a total of 3 and two loaders left this gives 1. A dependency that nobody asked for
    // directly is not in the queue, so its completion reports the same number again.
    _progress.complete = _progress.total - static_cast<int>(_currentLoadQueue.size());
    onProgress(_progress);
  }
  // Handlers may have asked for more in the meantime; the batch stays open until those are done
  // too.
  if (_currentLoadQueue.empty() && _nonCompleteLoaderSet.empty()) {
    isCurrentLoading = false;
    // Restarts the minimum lifetime at the end of the batch, so a bundle loaded early in a long
    // one is not unloaded as soon as it ends. Bundles loaded as dependencies are covered by their
    // dependants' counts.
    for (const std::shared_ptr<AssetBundleLoader>& done : _thisTimeLoaderSet)
      if (done->bundleInfo && done->bundleInfo->isReady()) done->bundleInfo->ResetLifeTime();
    _thisTimeLoaderSet.clear();
  }
}

std::shared_ptr<AssetBundleInfo> AssetBundleManager::CreateBundleInfo(AssetBundleLoader& loader, AssetBundle* bundle) {
  // The map key and the info's bundleName are the same lower-cased text, which RemoveBundleInfo
  // relies on to find the entry.
  std::string name = ToLowerAscii(loader.bundleName);
  auto info = std::make_shared<AssetBundleInfo>(name, bundle, loader.bundleData);
  _loadedAssetBundle[std::move(name)] = info;
  return info;
}

void AssetBundleManager::RemoveBundleInfo(const std::shared_ptr<AssetBundleInfo>& info) {
  std::shared_ptr<AssetBundleInfo> keep = info;  // the map may hold the last owner
  keep->Dispose();
  auto found = _loadedAssetBundle.find(keep->bundleName());
  // Dispose runs handlers, which may have put a new info under the same name; comparing pointers
  // leaves that one in place.
  if (found != _loadedAssetBundle.end() && found->second == keep) _loadedAssetBundle.erase(found);
}

// --- unloading -----------------------------------------------------------------------------

Routine AssetBundleManager::CheckUnusedBundle() {
  for (;;) {
    UnloadUnusedBundle(false);
    co_await Seconds{kUnusedCheckInterval};
  }
}

// `force` lifts only the ban on unloading during a load; infos still in use are kept either way.
void AssetBundleManager::UnloadUnusedBundle(bool force) {
  if (isCurrentLoading && !force) return;
  // Most passes find nothing to unload: one look at every info settles that.
  bool any = false;
  for (const auto& [name, info] : _loadedAssetBundle)
    if (info->isUnused()) {
      any = true;
      break;
    }
  if (!any) return;
  // The infos, not their names, are copied: one pointer per loaded bundle, the same sweep.
  std::vector<AssetBundleInfo*>* list = ListPool<AssetBundleInfo*>::Get();
  list->reserve(_loadedAssetBundle.size());
  for (const auto& [name, info] : _loadedAssetBundle) list->push_back(info.get());
  int removed = 0;
  bool again = true;
  // Sweeps again after a removal, because disposing an info can free its dependencies. If A holds
  // B and B comes first in the list, the first sweep removes A, the second B, and a third finds
  // nothing and ends the loop.
  while (again && removed < kMaxUnloadPerPass && !(isCurrentLoading && !force)) {
    again = false;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list->size(); ++i) {
      AssetBundleInfo* info = (*list)[i];
      // The loading flag is read again for each info, since an unload handler may have begun a
      // load.
      if (removed < kMaxUnloadPerPass && !(isCurrentLoading && !force) && info->isUnused()) {
        RemoveBundleInfo(info->shared_from_this());
        ++removed;
        again = true;
      } else {
        (*list)[kept++] = info;
      }
    }
    // Kept infos were moved to the front, so this cuts off the removed ones and the next sweep
    // does not touch them.
    list->resize(kept);
  }
  ListPool<AssetBundleInfo*>::Release(list);
}

std::shared_ptr<AssetBundleInfo> AssetBundleManager::GetBundleInfo(const std::string& key) const {
  auto found = _loadedAssetBundle.find(BundleName(key));
  return found == _loadedAssetBundle.end() ? nullptr : found->second;
}

void AssetBundleManager::RemoveBundle(const std::string& key) {
  // Disposes the info without asking isUnused, so holders do not prevent it.
  if (std::shared_ptr<AssetBundleInfo> info = GetBundleInfo(key)) RemoveBundleInfo(info);
}

void AssetBundleManager::RemoveAll() {
  // First, so that no suspended read can finish a loader during the teardown. It also stops the
  // unloading pass, which is why that is started again at the end.
  StopAllRoutines();
  _currentLoadQueue.clear();
  _requestQueue.clear();
  _nonCompleteLoaderSet.clear();
  _thisTimeLoaderSet.clear();
  isCurrentLoading = false;
  _requestRemain = MAX_REQUEST;  // the stopped reads give their slots back
  // Dispose runs handlers that may change the map, so a copy is walked; the shared pointers also
  // keep each info alive throughout.
  std::vector<std::shared_ptr<AssetBundleInfo>> infos;
  infos.reserve(_loadedAssetBundle.size());
  for (const auto& [name, info] : _loadedAssetBundle) infos.push_back(info);
  for (const std::shared_ptr<AssetBundleInfo>& info : infos) info->Dispose();
  _loadedAssetBundle.clear();
  // Loaders hold one another (dependencies, possibly in a cycle): let go of the links first.
  for (const auto& [name, loader] : _loaderCache) {
    loader->depLoaders.clear();
    loader->onComplete.clear();
    loader->bundleInfo.reset();
  }
  _loaderCache.clear();
  // The unloading pass goes on while the manager lives.
  if (!m_destroying) StartRoutine("CheckUnusedBundle", CheckUnusedBundle());
}

}  // namespace sandtray
