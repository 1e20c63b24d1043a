#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleDataError.h"
#include "module/resources/AssetBundleDataNameIndex.h"
#include "module/resources/AssetBundleDataRecordMap.h"

namespace sandtray {


// One dependency set, read from the text form "ABDT", with its lookups.
//
// Read fills the set from a whole file's bytes: a wrong or missing magic leaves it empty (every
// lookup then returns null) and is not an error; a damaged file throws AssetBundleDataError (see
// its kinds) and leaves the reader empty, never half-filled. Reading again adds to what was read
// before, as a second file of the same build would. Records live as long as the reader (records
// held through infoMap's shared pointers outlive it, but their dependList must not be followed
// then). Main thread only; lookups are const and may run on any thread once reading is over.
class AssetBundleDataReader {
 public:
  using RecordMap = AssetBundleDataRecordMap;

  AssetBundleDataReader();
  virtual ~AssetBundleDataReader();
  AssetBundleDataReader(const AssetBundleDataReader&) = delete;
  AssetBundleDataReader& operator=(const AssetBundleDataReader&) = delete;

  // Parses a whole file held in `bytes`, then resolves the links (Analyze). The bytes need not
  // outlive the call.
  virtual void Read(std::string_view bytes);
  // Reads the rest of the stream, then as Read(bytes). A failed stream read throws (File).
  void Read(std::istream& fs);
  // Reads the file at `path` (either form is not detected here: this reader's form). A missing
  // or unreadable file throws (File), naming the path.
  void ReadFile(const std::string& path);
  // Every byte of the file at `path`; a missing or unreadable file throws (File).
  static std::string ReadFileBytes(const std::string& path);

  // Resolves dependList for every record; shared and cyclic dependencies end (isAnalyzed).
  void Analyze();

  // Exact lookup in the short-name index; null when absent. The string is the record's.
  const std::string* GetFullName(std::string_view shortName) const;
  // Lower-cases `shortName` (ASCII), looks up the full name, then the record; null when either
  // step finds nothing.
  AssetBundleData* GetAssetBundleInfoByShortName(std::string_view shortName) const;
  // Record by full name (exact); null for an unlisted name.
  AssetBundleData* GetAssetBundleInfo(std::string_view fullName) const;

  // Every record read, in file order; a record replaced in infoMap by a later one with the same
  // full name stays here (it is what the file says) but no longer in infoMap.
  const std::vector<std::shared_ptr<AssetBundleData>>& records() const { return m_records; }
  // Records of infoMap in file order (what a writer should save to reproduce the set).
  std::vector<const AssetBundleData*> CurrentRecords() const;
  // The short-name index as (key, full name) pairs, sorted by key.
  std::vector<std::pair<std::string, std::string>> ShortNameIndex() const;
  bool empty() const { return infoMap.empty(); }

  // Full name → record. Keys view the records' own fullName: a record's fullName must not be
  // changed while it is in the map. Add records with Add, not by inserting here.
  RecordMap infoMap;

  // Adds `record` as the readers do: stores it under its full name (replacing an earlier record
  // of that name) and, when `shortNameKeys` is true, adds the text form's keys of its debugName
  // to the short-name index (else its shortName as stored, as the binary form does). Links are
  // not resolved: call Analyze. Returns the stored record.
  AssetBundleData& Add(AssetBundleData record, bool shortNameKeys = true);

 protected:
  // The short-name keys of a text record: the lower-cased debugName and every remainder after a
  // "/", lower-cased; the first record that claims a key keeps it.
  void AddPathKeys(std::string_view debugName, const std::string* fullName);
  // The record's own shortName as a key, unless present. The key views the record's string: it
  // must not be changed while the reader lives.
  void AddShortName(const AssetBundleData& record);
  // A fresh record for a reader to fill and Store. Records are made in blocks (`hint` is how
  // many more are likely to follow); every shared pointer to one shares its block.
  std::shared_ptr<AssetBundleData> NewRecord(std::size_t hint = 0);
  // Stores a parsed record (ownership passes here) and returns the index of infoMap's entry for
  // its name (which a later record of that name would replace). `hash` is the name's
  // AssetBundleNameHash, when the caller has it.
  std::size_t Store(std::shared_ptr<AssetBundleData> record);
  std::size_t Store(std::shared_ptr<AssetBundleData> record, std::uint64_t hash);
  // Resolves dependList for the records m_records holds from `first` on, read just now, as
  // Analyze would.
  void LinkRecords(std::size_t first);
  // Analyze, when Add left records unlinked (the records a read stores it links itself).
  void AnalyzeAdded() {
    if (m_addedUnlinked) Analyze();
  }
  // Room for `count` more records in the record list and infoMap.
  void ReserveRecords(std::size_t count) {
    m_records.reserve(m_records.size() + count);
    infoMap.reserve(infoMap.size() + count);
  }
  // Forgets everything (after a failed read, so that nothing half-read remains).
  void Clear();
  // Storage for the index keys, which are views into it.
  std::string_view KeepKey(std::string_view key, bool lowerCase);

  // Short-name key → the full name of the record that claimed it (pointer into that record).
  AssetBundleDataNameIndex<const std::string> shortName2FullName;

 private:
  void AnalyzeRecord(AssetBundleData* record, std::vector<AssetBundleData*>& pending);

  std::vector<std::shared_ptr<AssetBundleData>> m_records;
  // Add stored records that no Analyze has linked yet; reading links its own records itself.
  bool m_addedUnlinked = false;
  std::shared_ptr<AssetBundleData[]> m_block;
  std::size_t m_blockUsed = 0;
  std::size_t m_blockSize = 0;
  std::vector<std::unique_ptr<char[]>> m_keyChunks;
  std::size_t m_keyChunkUsed = 0;
  std::size_t m_keyChunkSize = 0;
};

}  // namespace sandtray
