/*
 * Keeps a cache directory of downloaded bundles in step with the version number and dependency
 * file of a server. A check fetches the version and, if it is newer, the dependency file into side
 * files, renames them into place and reloads the views, whose hashes decide what must be
 * downloaded. Batches of bundles wait in a queue that Update walks each frame, with one bundle
 * request in flight at a time. The request's events lead back here, where they change the batch,
 * the records behind cache.all and the retry times that the next walk reads.
 */
#include "module/resources/UpdateAssetBundleManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <utility>

#include <signal.h>
#include <unistd.h>

#include "module/net/DownloadFileRequeset.h"
#include "module/resources/AssetBundleDataError.h"
#include "module/resources/AssetBundleDataReader.h"
#include "module/resources/AssetBundleDataWriter.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/BundleNaming.h"
#include "module/util/Utility.h"
#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Value.h"

namespace sandtray {

namespace fs = std::filesystem;

namespace {

constexpr const char* kCacheDepAllName = "cache.all";

// A script function as an action without arguments (null stays null).
std::function<void()> AsAction(const ValueFunction& f) {
  if (!f) return nullptr;
  // The script function is captured by copy, so the action does not depend on the caller's
  // argument staying alive.
  return [f] { f(std::span<const Value>()); };
}

std::function<void(const std::string&)> AsTextAction(const ValueFunction& f) {
  if (!f) return nullptr;
  return [f](const std::string& text) {
    // The argument lives in this call and the span merely points at it, so the span is valid only
    // until the script function returns.
    const Value argument(text);
    f(std::span<const Value>(&argument, 1));
  };
}

// The shared record of `fullName` in `reader`; null when unlisted.
std::shared_ptr<const AssetBundleData> SharedRecord(const AssetBundleDataReader& reader, std::string_view fullName) {
  // Hands out shared ownership, so a record stays valid after InitDepFileHelper has replaced the
  // reader it came from.
  auto found = reader.infoMap.find(fullName);
  return found == reader.infoMap.end() ? nullptr : found->second;
}

// The whole text of a version file as a number: one decimal 64-bit integer, white space around
// it allowed. Throws UpdateAssetBundleError naming `path`.
std::int64_t ReadVersionFile(const std::string& path) {
  std::string text;
  try {
    text = AssetBundleDataReader::ReadFileBytes(path);
  } catch (const AssetBundleDataError& error) {
    // Translates the reader's error into the type that OnVersionFetched catches; the original
    // exception type would pass that handler by.
    throw UpdateAssetBundleError("cannot read the version file '" + path + "': " + error.what());
  }
  // The cast matters because isspace is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && space(text[begin])) ++begin;
  while (end > begin && space(text[end - 1])) --end;
  std::int64_t value = 0;
  const char* first = text.data() + begin;
  const char* last = text.data() + end;
  if (first != last && *first == '+') ++first;  // "+5" as the decimal parsers of other platforms read it
  // from_chars stops at the first character that does not belong to the number and reports
  // overflow through ec. So " 42\n" is trimmed and gives 42, while "42a" stops before the "a",
  // leaves at short of last, and is refused below.
  const auto [at, ec] = std::from_chars(first, last, value);
  if (begin == end || ec != std::errc() || at != last)
    throw UpdateAssetBundleError("the version file '" + path + "' does not hold one decimal 64-bit number");
  return value;
}

// Seconds of the wall clock (not the engine's, which a test or a benchmark may simulate): how
// often cache.all is rewritten is a matter of disk work, not of game time.
double WallSeconds() {
  // The epoch of a steady clock is arbitrary, so only differences between two results mean
  // anything.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Renames `from` over `to`; false with `error` set.
bool PutInPlace(const std::string& from, const std::string& to, std::string& error) {
  std::error_code ec;
  // The callers rename within the cache directory, from a side name to the final one, so the
  // target is replaced in one step instead of being copied over.
  fs::rename(from, to, ec);
  if (!ec) return true;
  error = "cannot put '" + from + "' in place of '" + to + "': " + ec.message();
  return false;
}

// True for a temporary file of AtomicFile whose process has ended (a killed download's part).
bool IsLeftOverTemporary(const std::string& name) {
  if (!AtomicFile::IsTemporaryName(name)) return false;
  // The 5 added below is the length of ".tmp-". strtol then reads digits up to the first other
  // character, so a name containing ".tmp-4321" yields process 4321.
  const std::size_t mark = name.rfind(".tmp-");
  const long pid = std::strtol(name.c_str() + mark + 5, nullptr, 10);
  // Zero and negative numbers would make kill address process groups, and a temporary of this very
  // process may belong to a download still running.
  if (pid <= 0 || pid == static_cast<long>(::getpid())) return false;
  // Signal 0 delivers nothing and merely tests whether the process exists. Any error but ESRCH,
  // such as a lack of permission, means it does exist, so its file is kept. A process number that
  // has since been reused also keeps the file.
  return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

// Publishes fields, paths and operations by name. Where a C++ method deals in record pointers, the
// lambda here takes or returns full names instead, so the other side never holds a pointer into a
// reader or the cache list.
SANDTRAY_REGISTER(UpdateAssetBundleManager) {
  using M = UpdateAssetBundleManager;
  t.Field("DownloadDepAllUrl", &M::DownloadDepAllUrl);
  t.Field("InsideVersionAll", &M::InsideVersionAll);
  t.Field("CacheVersionAll", &M::CacheVersionAll);
  t.Field("DownloadVersionAll", &M::DownloadVersionAll);
  t.Field("IsDownloadABVersionHigher", &M::IsDownloadABVersionHigher);
  t.Property("CacheVersionFilePath", &M::CacheVersionFilePath);
  t.Property("DownloadDepAllFilePath", &M::DownloadDepAllFilePath);
  t.Property("CacheDepAllFilePath", &M::CacheDepAllFilePath);
  // The cache's records as their full names, in the order they were recorded.
  t.Property("CacheDepAll", [](M& m) {
    std::vector<std::string> names;
    for (const AssetBundleData* record : m.CacheDepAll().Records()) names.push_back(record->fullName);
    return names;
  });
  t.Method("InitDepFileHelper", [](M& m, ValueFunction action) { m.InitDepFileHelper(AsAction(action)); });
  t.Method("InitDepFile", [](M& m, ValueFunction succ, ValueFunction error) {
    m.InitDepFile(AsAction(succ), AsTextAction(error));
  });
  t.Method("IsReallyToDownload", &M::IsReallyToDownload);
  t.Method("IsLoadDownloadAB", &M::IsLoadDownloadAB);
  // The current record's full name for a short name; null when none.
  t.Method("GetAssetBundleInfoByShortName", [](M& m, std::string shortName) -> std::optional<std::string> {
    auto record = m.GetAssetBundleInfoByShortName(shortName);
    if (!record) return std::nullopt;
    return record->fullName;
  });
  t.Method("ReadCacheDepAll", [](M& m) {
    std::vector<std::string> names;
    for (const AssetBundleData* record : m.ReadCacheDepAll().Records()) names.push_back(record->fullName);
    return names;
  });
  // Records the downloaded set's record of `fullName` (nothing when it lists none).
  t.Method("WriterCacheDepAll", [](M& m, std::string fullName) {
    if (m.DownloadDepAll)
      if (const AssetBundleData* record = m.DownloadDepAll->GetAssetBundleInfo(fullName)) m.WriterCacheDepAll(*record);
  });
  // The closure of the downloaded set's bundle `fullName` (empty when it lists none).
  t.Method("GetAllABName", [](M& m, std::string fullName) {
    BundleNameSet names;
    if (m.DownloadDepAll)
      if (const AssetBundleData* record = m.DownloadDepAll->GetAssetBundleInfo(fullName)) m.GetAllABName(names, *record);
    return names.names();
  });
  t.Method("FillDownloadSourceData", &M::FillDownloadSourceData);
  t.Method("BeginDownloadSource", &M::BeginDownloadSource);
}

// --- BundleNameSet, CacheRecordMap -------------------------------------------------------------

bool BundleNameSet::Add(const std::string& name) {
  // The set answers whether a name is new, and the vector keeps the order of first insertion; a
  // name is in both or in neither.
  if (!m_seen.insert(name).second) return false;
  m_names.push_back(name);
  return true;
}

// Keeps the rule that m_index maps a full name to its position in m_records. For a known name
// emplace changes nothing and returns the old position, so a replacement keeps its place in the
// order. The record must not be null, since its name is read first.
void CacheRecordMap::Put(std::shared_ptr<const AssetBundleData> record) {
  auto [at, added] = m_index.emplace(record->fullName, m_records.size());
  if (added)
    m_records.push_back(std::move(record));
  else
    m_records[at->second] = std::move(record);
}

bool CacheRecordMap::Erase(const std::string& fullName) {
  auto found = m_index.find(fullName);
  if (found == m_index.end()) return false;
  // Copied out because erasing the map entry makes the iterator invalid.
  const std::size_t index = found->second;
  m_index.erase(found);
  m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(index));
  // Positions behind the gap move down by one. With a, b, c at 0, 1, 2, erasing b leaves c at 1;
  // without this pass its index would point past the end.
  for (auto& [name, at] : m_index)
    if (at > index) --at;
  return true;
}

const AssetBundleData* CacheRecordMap::Find(std::string_view fullName) const {
  auto found = m_index.find(std::string(fullName));
  return found == m_index.end() ? nullptr : m_records[found->second].get();
}

// The pointers are borrowed: each stays valid until its record is replaced or erased, or the map
// is cleared.
std::vector<const AssetBundleData*> CacheRecordMap::Records() const {
  std::vector<const AssetBundleData*> out;
  out.reserve(m_records.size());
  for (const auto& record : m_records) out.push_back(record.get());
  return out;
}

void CacheRecordMap::Clear() {
  m_records.clear();
  m_index.clear();
}

// --- lifecycle ---------------------------------------------------------------------------------

UpdateAssetBundleManager::~UpdateAssetBundleManager() = default;

void UpdateAssetBundleManager::Awake() {
  m_pathResolver = std::make_unique<AssetBundlePathResolver>();
  if (AssetBundleManager* bundles = AssetBundleManager::Instance()) {
    // From here on the bundle manager can ask this object about downloaded bundles. The reference
    // kept below lets OnDestroy undo the registration without going through the singleton again.
    bundles->SetDownloadedBundleSource(this);
    m_bundles = Ref<AssetBundleManager>(bundles);
  }
}

void UpdateAssetBundleManager::OnDestroy() {
  // Arrivals since the last write may exist only in memory; without this flush their files would
  // have no record at the next start and be fetched again.
  FlushCacheFile();
  // The bundle manager may already be gone (the engine stopping).
  if (AssetBundleManager* bundles = m_bundles.get())
    if (bundles->downloadedBundleSource() == this) bundles->SetDownloadedBundleSource(nullptr);
  m_bundles.reset();
}

void UpdateAssetBundleManager::Update() { UpdateDownloadSourceQueue(); }

// --- paths -------------------------------------------------------------------------------------

std::string UpdateAssetBundleManager::CacheDir() const {
  if (m_pathResolver) return m_pathResolver->BundleCacheDir();
  // Before Awake has run there is no resolver, and a temporary one answers instead, so the path
  // properties work at any time.
  return AssetBundlePathResolver().BundleCacheDir();
}

std::string UpdateAssetBundleManager::CacheVersionFilePath() const {
  return CacheDir() + "/" + AssetBundlePathResolver::VersionDepAll;
}

std::string UpdateAssetBundleManager::DownloadDepAllFilePath() const {
  return CacheDir() + "/" + AssetBundlePathResolver::DependFileName;
}

std::string UpdateAssetBundleManager::CacheDepAllFilePath() const { return CacheDir() + "/" + kCacheDepAllName; }

// --- views -------------------------------------------------------------------------------------

void UpdateAssetBundleManager::InitDepFileHelper(std::function<void()> action) {
  const std::string versionFile = CacheVersionFilePath();
  const std::string depFile = DownloadDepAllFilePath();
  std::error_code ec;
  // Without a version file the number already held stays in force.
  std::int64_t cacheVersion = CacheVersionAll;
  if (fs::exists(versionFile, ec)) cacheVersion = ReadVersionFile(versionFile);

  std::int64_t insideVersion = 0;
  std::shared_ptr<AssetBundleDataReader> inside;
  if (AssetBundleManager* bundles = AssetBundleManager::Instance()) {
    insideVersion = bundles->VersionDepAll;
    inside = bundles->depInfoReader;
  }

  // Without a downloaded dependency file both views share the shipped reader, and hash comparisons
  // between them find no difference.
  std::shared_ptr<AssetBundleDataReader> downloaded = inside;
  if (fs::exists(depFile, ec)) {
    downloaded = std::make_shared<AssetBundleDataReader>();
    downloaded->ReadFile(depFile);
  }

  // The members change only after both files have been read. Either read can throw, and the
  // earlier views then stay complete and consistent with each other.
  CacheVersionAll = cacheVersion;
  InsideVersionAll = insideVersion;
  InsideDepAll = std::move(inside);
  DownloadDepAll = std::move(downloaded);
  // Strictly lower: with 5 shipped and 7 cached the downloaded set takes part, while with 7 and 7
  // the shipped bundles are used.
  IsDownloadABVersionHigher = InsideVersionAll < CacheVersionAll;
  if (action) action();
}

void UpdateAssetBundleManager::InitDepFile(std::function<void()> succAction,
                                           std::function<void(const std::string&)> errorAction) {
  Debug::Log("#trc#==>进入更新.");
  // Brings the records in line with the files on disk and sweeps left-over temporaries before the
  // check begins.
  ReadCacheDepAll();
  const std::string side = CacheVersionFilePath() + kVersionSideSuffix;
  const std::string url = Utility::CombineUrl(DownloadDepAllUrl, AssetBundlePathResolver::VersionDepAll);
  // Holds errorAction by copy, because the error event can come after this function has returned.
  auto fail = [this, errorAction](const std::string& error) { FailCheck(errorAction, error); };
  const bool sent = SendFile(
      side, url, std::string(),
      [this, succAction, errorAction](const std::string&) { OnVersionFetched(succAction, errorAction); },
      [fail](const std::string&, const std::string& error) { fail(error); });
  // A refused request raises no event, so the failure has to be reported here or the caller would
  // hear nothing.
  if (!sent) fail("UpdateAssetBundleManager: the request for '" + url + "' was refused (see the log)");
}

void UpdateAssetBundleManager::FailCheck(const std::function<void(const std::string&)>& errorAction,
                                         const std::string& error) {
  // Done before the callback, so that errorAction finds no side files left over and may start a
  // new check itself.
  DiscardSideFiles();
  if (errorAction) errorAction(error);
}

void UpdateAssetBundleManager::OnVersionFetched(std::function<void()> succAction,
                                                std::function<void(const std::string&)> errorAction) {
  // This one refers to the parameter and serves only failures inside this call; failLater below
  // keeps its own copy for the event.
  auto fail = [this, &errorAction](const std::string& error) { FailCheck(errorAction, error); };
  const std::string versionSide = CacheVersionFilePath() + kVersionSideSuffix;
  try {
    DownloadVersionAll = ReadVersionFile(versionSide);
  } catch (const UpdateAssetBundleError& error) {
    fail(error.what());
    return;
  }
  // The fetched number must beat both others. With 7 cached and 5 shipped, 8 goes on to the
  // dependency file, while 7 takes the short path further down.
  if (DownloadVersionAll > CacheVersionAll && DownloadVersionAll > InsideVersionAll) {
    const std::string depSide = DownloadDepAllFilePath() + kVersionSideSuffix;
    const std::string url = Utility::CombineUrl(DownloadDepAllUrl, AssetBundlePathResolver::DependFileName);
    auto failLater = [this, errorAction](const std::string& error) { FailCheck(errorAction, error); };
    const bool sent = SendFile(
        depSide, url, std::string(),
        [this, succAction, errorAction](const std::string&) { OnDepFetched(succAction, errorAction); },
        [failLater](const std::string&, const std::string& error) { failLater(error); });
    if (!sent) fail("UpdateAssetBundleManager: the request for '" + url + "' was refused (see the log)");
    // The version side file is left where it is; OnDepFetched puts it in place once the dependency
    // file has proved readable.
    return;
  }
  // Not newer than what is here: only the version file changes.
  std::string error;
  if (!PutInPlace(versionSide, CacheVersionFilePath(), error)) {
    fail(error);
    return;
  }
  try {
    InitDepFileHelper(nullptr);
  } catch (const std::exception& e) {
    // The side file has already been renamed by now, so there is nothing to discard and the
    // callback is called directly instead of through FailCheck.
    if (errorAction) errorAction(e.what());
    return;
  }
  if (succAction) succAction();
}

void UpdateAssetBundleManager::OnDepFetched(std::function<void()> succAction,
                                            std::function<void(const std::string&)> errorAction) {
  auto fail = [this, &errorAction](const std::string& error) { FailCheck(errorAction, error); };
  const std::string depSide = DownloadDepAllFilePath() + kVersionSideSuffix;
  const std::string versionSide = CacheVersionFilePath() + kVersionSideSuffix;
  // The new set must read before anything is put in place.
  try {
    const std::string bytes = AssetBundleDataReader::ReadFileBytes(depSide);
    // Bytes that do not start with this mark are turned away before parsing and take the same
    // error path as a failed parse.
    if (!bytes.starts_with("ABDT"))
      throw AssetBundleDataError(AssetBundleDataError::Kind::Format, "it is not a dependency file in the text form");
    // This reader only proves that the bytes parse and is then dropped; InitDepFileHelper reads
    // the file again from its final place.
    AssetBundleDataReader check;
    check.Read(bytes);
  } catch (const AssetBundleDataError& e) {
    fail("the dependency file fetched from '" + Utility::CombineUrl(DownloadDepAllUrl, AssetBundlePathResolver::DependFileName) +
         "' cannot be read: " + e.what());
    return;
  }
  // The dependency file first: a kill between the two renames leaves the older version number,
  // so the next check fetches this set again rather than keeping a newer number over an older set.
  std::string error;
  // The second rename is tried only after the first has worked, so a failed first one leaves the
  // old version number with the old set.
  if (!PutInPlace(depSide, DownloadDepAllFilePath(), error) || !PutInPlace(versionSide, CacheVersionFilePath(), error)) {
    fail(error);
    return;
  }
  try {
    InitDepFileHelper(nullptr);
  } catch (const std::exception& e) {
    if (errorAction) errorAction(e.what());
    return;
  }
  if (succAction) succAction();
}

void UpdateAssetBundleManager::DiscardSideFiles() const {
  // Removing a file that does not exist is not an error, and other errors end up in ec unread, so
  // this can be called at whatever stage a check failed.
  std::error_code ec;
  fs::remove(CacheVersionFilePath() + kVersionSideSuffix, ec);
  fs::remove(DownloadDepAllFilePath() + kVersionSideSuffix, ec);
}

const AssetBundleData* UpdateAssetBundleManager::DownloadedRecord(const std::string& name) const {
  if (!DownloadDepAll) return nullptr;
  const AssetBundleData* record = DownloadDepAll->GetAssetBundleInfo(name);
  // StartBundleDownload joins the name to the cache directory and to the URL, so a name with a
  // path in it must not get past this point. Returning null makes the callers treat the bundle as
  // unlisted.
  if (record && !IsPlainBundleFileName(name)) {
    Debug::LogError("UpdateAssetBundleManager: refused the bundle name \"" + name +
                    "\": a dependency file's name must be a plain file name");
    return nullptr;
  }
  return record;
}

// A bundle is wanted when the downloaded set lists it and neither the shipped nor the cached copy
// has the same hash. With hash A shipped and B listed, it is wanted until the cache records B. The
// queue asks again for each file it reaches, so the answer may change while a batch waits.
bool UpdateAssetBundleManager::IsReallyToDownload(const std::string& abName) {
  const AssetBundleData* downloaded = DownloadedRecord(abName);
  if (!downloaded) return false;
  if (InsideDepAll)
    if (const AssetBundleData* shipped = InsideDepAll->GetAssetBundleInfo(abName))
      if (shipped->hash == downloaded->hash) return false;
  if (const AssetBundleData* cached = CacheDepAll().Find(abName))
    if (cached->hash == downloaded->hash) return false;
  return true;
}

// Decides from the version numbers and hashes which set a bundle is to be taken from: the
// downloaded one when it is newer and the shipped copy is absent or differs. It does not look at
// the cache records or at the disk.
bool UpdateAssetBundleManager::IsLoadDownloadAB(const std::string& abName) {
  if (!IsDownloadABVersionHigher) return false;
  const AssetBundleData* downloaded = DownloadedRecord(abName);
  if (!downloaded) return false;
  const AssetBundleData* shipped = InsideDepAll ? InsideDepAll->GetAssetBundleInfo(abName) : nullptr;
  if (!shipped) return true;
  return shipped->hash != downloaded->hash;
}

std::shared_ptr<const AssetBundleData> UpdateAssetBundleManager::GetAssetBundleInfoByShortName(
    const std::string& assetName) {
  std::shared_ptr<const AssetBundleData> downloaded, shipped;
  // The reader's short-name lookup gives a plain pointer, which SharedRecord turns into an owning
  // one through the full name.
  if (DownloadDepAll)
    if (const AssetBundleData* d = DownloadDepAll->GetAssetBundleInfoByShortName(assetName))
      downloaded = SharedRecord(*DownloadDepAll, d->fullName);
  if (InsideDepAll)
    if (const AssetBundleData* s = InsideDepAll->GetAssetBundleInfoByShortName(assetName))
      shipped = SharedRecord(*InsideDepAll, s->fullName);
  // The same rule as in IsLoadDownloadAB. In the other cases the shipped record is returned, which
  // is null when only the downloaded set knows the name.
  if (downloaded && IsDownloadABVersionHigher && (!shipped || shipped->hash != downloaded->hash)) return downloaded;
  return shipped;
}

// --- cache records -----------------------------------------------------------------------------

const CacheRecordMap& UpdateAssetBundleManager::CacheDepAll() {
  // The list is read on first use, so queries work even if no check has been started.
  if (!m_cacheRead) ReadCacheDepAll();
  return m_cacheDepAll;
}

const CacheRecordMap& UpdateAssetBundleManager::ReadCacheDepAll() {
  const std::string dir = CacheDir();
  const std::string path = CacheDepAllFilePath();
  AssetBundleDataReader reader;
  std::error_code ec;
  // With no cache.all the reader stays empty, and so does the resulting list.
  if (fs::exists(path, ec)) reader.ReadFile(path);

  std::unordered_set<std::string> files;
  // With the error code given, a directory that is missing or cannot be opened yields no entries
  // instead of an exception, and so no records are kept.
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    std::error_code type_ec;
    if (!entry.is_regular_file(type_ec)) continue;
    const std::string name = entry.path().filename().string();
    if (IsLeftOverTemporary(name)) {
      std::error_code remove_ec;
      if (fs::remove(entry.path(), remove_ec))
        Debug::Log("UpdateAssetBundleManager: removed '" + entry.path().string() + "', left by an interrupted download");
      continue;
    }
    // The length test leaves out a file named just ".ab".
    if (name.size() > 3 && name.ends_with(".ab")) files.insert(name);
  }

  CacheRecordMap kept;
  // A record survives only if its bundle file is present, so a bundle deleted from the directory
  // counts as missing and can be fetched again. A file without a record stays on disk but is not
  // listed. Records are copied because the reader ends with this function.
  for (const AssetBundleData* record : reader.CurrentRecords())
    if (IsPlainBundleFileName(record->fullName) && files.count(record->fullName))
      kept.Put(std::make_shared<AssetBundleData>(*record));
  m_cacheDepAll = std::move(kept);
  m_cacheRead = true;
  // Writes the pruned list back, so that the file on disk agrees with the one in memory from the
  // start.
  WriteCacheFile();
  return m_cacheDepAll;
}

void UpdateAssetBundleManager::WriterCacheDepAll(const AssetBundleData& data) {
  if (!m_cacheRead) ReadCacheDepAll();
  auto record = std::make_shared<AssetBundleData>(data);
  // The cached copy goes without the analysis state of the record it came from; the caller's
  // record is not touched.
  record->isAnalyzed = false;
  record->dependList.clear();
  m_cacheDepAll.Put(std::move(record));
  // Written at once, unlike in OnBundleArrived, where writes are spaced out.
  WriteCacheFile();
}

void UpdateAssetBundleManager::WriteCacheFile() {
  // Flag and time are set before the attempt, so a write that fails is not repeated by each flush;
  // the next change or read of the list brings a new attempt.
  m_cacheDirty = false;
  m_lastCacheWrite = WallSeconds();
  std::string bytes;
  try {
    // Saved to memory first: if a record cannot be written, the file on disk has not been touched
    // yet.
    AssetBundleDataWriter().Save(bytes, m_cacheDepAll.Records());
  } catch (const AssetBundleDataError& error) {
    Debug::LogError(std::string("UpdateAssetBundleManager: cache.all not written: ") + error.what());
    return;
  }
  // Replaced by a rename, so that a kill at any moment leaves the old list or the new one. Not
  // flushed to the disk first (the list is rewritten after every bundle, and the bundles it
  // names are not flushed either): after a power cut it may be older than the files, which
  // only makes those bundles fetched again.
  AtomicFile file;
  AtomicFile::Options options;
  options.durable = false;
  // Each step runs only if the one before it worked, so the rename in Commit never happens after a
  // failed write.
  if (!file.Open(CacheDepAllFilePath(), options) || !file.Write(bytes) || !file.Commit())
    Debug::LogError("UpdateAssetBundleManager: cache.all not written: " + file.error());
}

void UpdateAssetBundleManager::GetAllABName(BundleNameSet& depInfo, const AssetBundleData& abd) const {
  // Depth first in dependency order, without recursion: a long chain in a dependency file cannot
  // exhaust the stack.
  struct Step {
    const AssetBundleData* record;
    std::size_t next;
  };
  // The bundle itself comes first, then its dependencies depth first. If A needs B and C, and B
  // needs D, the names come out as A, B, D, C.
  depInfo.Add(abd.fullName);
  std::vector<Step> stack{{&abd, 0}};
  while (!stack.empty()) {
    Step& top = stack.back();
    if (top.next == top.record->dependencies.size()) {
      stack.pop_back();
      continue;
    }
    // The position is advanced before anything is pushed, because push_back may move the vector's
    // elements and leave top dangling. The name itself belongs to the record, not to the stack,
    // and stays valid.
    const std::string& dependency = top.record->dependencies[top.next++];
    // A name seen before is not entered again, which ends cycles such as A to B to A and keeps
    // shared dependencies single.
    if (!depInfo.Add(dependency)) continue;
    const AssetBundleData* record = DownloadDepAll ? DownloadDepAll->GetAssetBundleInfo(dependency) : nullptr;
    // A dependency the downloaded set does not list is still named in the result, but cannot be
    // followed further.
    if (record) stack.push_back({record, 0});
  }
}

// --- download queue ----------------------------------------------------------------------------

DownloadSourceModel* UpdateAssetBundleManager::FillDownloadSourceData(DownloadSourceModel* model,
                                                                      const std::vector<std::string>& sourceList) {
  if (!model) return nullptr;
  // Filling starts from scratch: states and files of an earlier use of the model are dropped.
  model->state = SourceDownloadState::None;
  model->download.Clear();
  for (const std::string& shortName : sourceList) {
    const AssetBundleData* record = DownloadDepAll ? DownloadDepAll->GetAssetBundleInfoByShortName(shortName) : nullptr;
    // A short name unknown to the downloaded set adds nothing and is not an error.
    if (!record) continue;
    BundleNameSet closure;
    GetAllABName(closure, *record);
    // Closures of different sources may overlap, so a name already in the batch is passed over,
    // and so is a file whose bytes are shipped or cached.
    for (const std::string& name : closure.names())
      if (!model->download.Contains(name) && IsReallyToDownload(name))
        model->download.Add(name, SourceDownloadState::Download);
  }
  // Names were given but nothing is left to fetch, so the batch is finished at once. An empty list
  // leaves the state at None instead.
  if (!sourceList.empty() && model->download.empty()) model->state = SourceDownloadState::Complete;
  return model;
}

void UpdateAssetBundleManager::BeginDownloadSource(DownloadSourceModel* model) {
  if (!model) return;
  const bool queued = std::any_of(m_queue.begin(), m_queue.end(), [model](const Ref<DownloadSourceModel>& m) {
    return m.get() == model;
  });
  if (!queued) m_queue.emplace_back(model);
  // A batch with nothing to fetch still goes into the queue, so that UpdateDownloadSourceQueue
  // calls its onComplete like that of any other batch.
  if (model->state == SourceDownloadState::Complete) return;
  // A batch begun again while at work also returns to Waiting, and so loses the front place that
  // SortQueue gives to one that is downloading.
  model->state = SourceDownloadState::Waiting;
  SortQueue();
}

void UpdateAssetBundleManager::SortQueue() {
  // Stable, so that batches of equal priority keep their queueing order.
  std::stable_sort(m_queue.begin(), m_queue.end(), [](const Ref<DownloadSourceModel>& a, const Ref<DownloadSourceModel>& b) {
    const DownloadSourceModel* x = a.get();
    const DownloadSourceModel* y = b.get();
    // References whose model is gone sort to the back, and two of them count as equal, as a strict
    // ordering requires.
    if (!x || !y) return x != nullptr && y == nullptr;
    const bool xAtWork = x->state == SourceDownloadState::Downloading;
    const bool yAtWork = y->state == SourceDownloadState::Downloading;
    // The batch at work stays in front whatever its priority. With priority 1 downloading and 2
    // and 3 waiting, the order becomes 1, 3, 2.
    if (xAtWork != yAtWork) return xAtWork;
    return static_cast<int>(x->priority) > static_cast<int>(y->priority);
  });
}

std::vector<DownloadSourceModel*> UpdateAssetBundleManager::QueuedBatches() const {
  std::vector<DownloadSourceModel*> out;
  for (const Ref<DownloadSourceModel>& model : m_queue)
    if (DownloadSourceModel* m = model.get()) out.push_back(m);
  return out;
}

double UpdateAssetBundleManager::RetryWait(const std::string& fullName) const {
  auto found = m_retry.find(fullName);
  if (found == m_retry.end()) return 0.0;
  // With notBefore at 12 the wait is 2 at time 10 and 0 from 12 on; the lower bound keeps past
  // times from turning negative.
  return std::max(0.0, found->second.notBefore - Time::unscaledTime());
}

void UpdateAssetBundleManager::UpdateDownloadSourceQueue() {
  if (m_inFlight.active && !m_inFlight.request) {
    // The request went without either event (destroyed from outside): a failure.
    const InFlight lost = m_inFlight;
    // Works on a copy, because OnBundleFailed resets m_inFlight at its start while still using the
    // model and name passed by reference.
    OnBundleFailed(lost.model, lost.name, "the request ended without a result");
  }
  std::erase_if(m_queue, [](const Ref<DownloadSourceModel>& model) { return !model; });
  if (m_queue.empty()) return;
  Ref<DownloadSourceModel> head = m_queue.front();
  if (head->state == SourceDownloadState::Complete) {
    // The callback is moved out and the batch leaves the queue before the call, so it runs once
    // and may itself queue new batches, even this one again.
    std::function<void()> onComplete = std::move(head->onComplete);
    head->onComplete = nullptr;
    m_queue.erase(m_queue.begin());
    if (onComplete) onComplete();
    // The callback may have destroyed models or changed the queue, so the dead are dropped again
    // and the head is read afresh.
    std::erase_if(m_queue, [](const Ref<DownloadSourceModel>& model) { return !model; });
    if (m_queue.empty()) return;
    head = m_queue.front();
  }
  DownloadSourceModel& batch = *head;
  if (batch.state == SourceDownloadState::Waiting) batch.state = SourceDownloadState::Downloading;
  if (batch.state != SourceDownloadState::Downloading) return;

  // The walk in the batch's order; the leading files that are already done are counted without
  // being visited again, so a frame's work does not grow with the files finished before.
  DownloadSourceModel::FileMap& files = batch.download;
  const std::vector<DownloadSourceModel::Entry>& entries = files.entries();
  // With five files of which the first three are complete, the walk starts at index 3 with done
  // already at 3.
  std::size_t done = files.completePrefix();
  m_skipped.clear();
  for (std::size_t i = done; i < entries.size(); ++i) {
    const DownloadSourceModel::Entry& entry = entries[i];
    if (entry.state == SourceDownloadState::Complete) {
      ++done;
      continue;
    }
    // The batch's own request is still running; the files behind it wait for their turn.
    if (entry.state == SourceDownloadState::Downloading) break;
    if (!IsReallyToDownload(entry.name)) {
      // Its bytes have become available since the batch was filled, for example through another
      // batch with the same dependency. It counts as done now and gets its state after the walk.
      m_skipped.push_back(i);
      ++done;
      continue;
    }
    // A failed file waits for its next try, and the files after it wait with it. So does every
    // file while another batch's request (one whose batch was destroyed) is still in flight.
    if (m_inFlight.active || RetryWait(entry.name) > 0.0) break;
    // A start that is refused counts as a failure too; without the resulting wait it would be
    // tried again each frame.
    if (!StartBundleDownload(batch, i)) NoteFailure(entry.name);
    break;
  }
  for (std::size_t index : m_skipped) files.SetState(index, SourceDownloadState::Complete);

  const std::size_t count = entries.size();
  // Counts files, not bytes: 3 of 4 gives 0.75. An empty batch reports 1, which also avoids
  // dividing by zero.
  batch.progress = count == 0 ? 1.0f : static_cast<float>(done) / static_cast<float>(count);
  if (batch.onUpdateProgress) {
    // Called from outside the batch, so that it may replace itself; kept unless it did.
    std::function<void(float)> report = std::move(batch.onUpdateProgress);
    batch.onUpdateProgress = nullptr;
    report(batch.progress);
    if (DownloadSourceModel* still = head.get())
      if (!still->onUpdateProgress) still->onUpdateProgress = std::move(report);
  }
  // The model is looked up again because the progress callback may have destroyed it. Completion
  // is only marked here; onComplete follows on a later update, when the batch is at the head of
  // the queue.
  if (DownloadSourceModel* still = head.get())
    if (done == count) {
      still->state = SourceDownloadState::Complete;
      FlushCacheFile();
    }
}

bool UpdateAssetBundleManager::StartBundleDownload(DownloadSourceModel& model, std::size_t index) {
  const DownloadSourceModel::Entry& entry = model.download.entries()[index];
  // The record belongs to the downloaded set and not to the cache list, so it stays valid when the
  // cached record is erased below.
  const AssetBundleData* record = DownloadedRecord(entry.name);
  if (!record) return false;
  // The record of a copy about to be replaced leaves cache.all first, so that it never lists a
  // file with other bytes than its hash says.
  if (!m_cacheRead) ReadCacheDepAll();
  if (m_cacheDepAll.Erase(entry.name)) WriteCacheFile();

  // Copied, since the event handlers run later and must not depend on the entry still being there.
  const std::string name = entry.name;
  Ref<DownloadSourceModel> batch(&model);
  const std::string savePath = CacheDir() + "/" + name;
  const std::string url = Utility::CombineUrl(DownloadDepAllUrl, name);
  // State and in-flight mark are set before sending and taken back below if the request is
  // refused.
  model.download.SetState(index, SourceDownloadState::Downloading);
  m_inFlight = InFlight{true, batch, name};
  // The listed hash goes along as the expected MD5 of the file. The handlers carry a reference to
  // the batch, which may be gone by the time they run.
  const bool sent = SendFile(
      savePath, url, record->hash, [this, batch, name](const std::string&) { OnBundleArrived(batch, name); },
      [this, batch, name](const std::string&, const std::string& error) { OnBundleFailed(batch, name, error); });
  if (!sent) {
    m_inFlight = InFlight{};
    model.download.SetState(index, SourceDownloadState::Download);
    return false;
  }
  // Needed before the next update: an active mark without a live request is taken there as a lost
  // download.
  m_inFlight.request = m_lastRequest;
  return true;
}

void UpdateAssetBundleManager::OnBundleArrived(const Ref<DownloadSourceModel>& model, const std::string& name) {
  // Clearing the mark is what lets the next queue update start another file.
  m_inFlight = InFlight{};
  // Forgets earlier failures, so a later one starts again from the first delay.
  m_retry.erase(name);
  // The batch may have been destroyed during the download; the file has arrived all the same and
  // is still recorded below.
  if (DownloadSourceModel* batch = model.get()) batch->download.SetState(name, SourceDownloadState::Complete);
  if (const AssetBundleData* record = DownloadedRecord(name)) {
    // Recorded at once in memory; the file follows within kCacheWriteInterval, or when the batch
    // completes or a file fails, so that a batch of many small files does not rewrite the whole
    // list after each one. Until then a kill only makes these files fetched again.
    if (!m_cacheRead) ReadCacheDepAll();
    auto copy = std::make_shared<AssetBundleData>(*record);
    copy->isAnalyzed = false;
    copy->dependList.clear();
    m_cacheDepAll.Put(std::move(copy));
    m_cacheDirty = true;
    if (WallSeconds() - m_lastCacheWrite >= kCacheWriteInterval) WriteCacheFile();
  }
}

void UpdateAssetBundleManager::FlushCacheFile() {
  if (m_cacheDirty) WriteCacheFile();
}

void UpdateAssetBundleManager::OnBundleFailed(const Ref<DownloadSourceModel>& model, const std::string& name,
                                              const std::string& error) {
  m_inFlight = InFlight{};
  // Back to Download, so that the walk stops at this file again and tries it once its wait is
  // over.
  if (DownloadSourceModel* batch = model.get()) batch->download.SetState(name, SourceDownloadState::Download);
  // Must come before the log line, which reads the new wait through RetryWait.
  NoteFailure(name);
  FlushCacheFile();
  Debug::LogWarning("UpdateAssetBundleManager: the download of '" + name + "' failed (" + error + "); next try in " +
                    std::to_string(RetryWait(name)) + " s");
}

void UpdateAssetBundleManager::NoteFailure(const std::string& name) {
  Retry& retry = m_retry[name];
  // The stored delay is the one to use for this failure, and the last line prepares the one after
  // it. If the first delay were 2 and the maximum 10, the waits would be 2, 4, 8, 10, 10.
  retry.delay = retry.delay <= 0.0 ? kFirstRetryDelay : std::min(kMaxRetryDelay, retry.delay);
  retry.notBefore = Time::unscaledTime() + retry.delay;
  retry.delay = std::min(kMaxRetryDelay, retry.delay * 2.0);
}

// Starts one file request on a component of its own and returns whether it was accepted. On false
// neither callback will be called, so the caller has to deal with the failure itself; on true the
// outcome comes through onSucc or onError.
bool UpdateAssetBundleManager::SendFile(const std::string& savePath, const std::string& url,
                                        const std::string& expectedMd5,
                                        std::function<void(const std::string& savePath)> onSucc,
                                        std::function<void(const std::string& savePath, const std::string& error)> onError) {
  auto* request = gameObject()->AddComponent<DownloadFileRequeset>();
  // The digest has to be set before Send. Bundles pass the hash of their record, while the version
  // and dependency files are requested without one.
  if (!expectedMd5.empty()) request->SetExpectedMd5(expectedMd5);
  // Kept as a reference that does not outlast the component, which is how the queue notices a
  // request destroyed from outside.
  m_lastRequest = Ref<Component>(request);
  request->Send(savePath, url);
  if (!request->IsRequesting()) {
    // Refused before sending (no network, no URL): no event will come.
    Object::Destroy(request);
    return false;
  }
  // The listeners are added only once the request is known to be running, so a refused one is
  // reported by the return value alone.
  request->OnSuccEvent().AddListener(std::move(onSucc));
  request->OnErrorEvent().AddListener(std::move(onError));
  return true;
}


}  // namespace sandtray
