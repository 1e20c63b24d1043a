#include "module/resources/AssetBundleDataBinaryReader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace sandtray {
namespace {

// Reads the binary form's pieces from bytes in memory; every read checks what remains first.
class ByteCursor {
 public:
  explicit ByteCursor(std::string_view bytes) : m_bytes(bytes) {}

  std::size_t position() const { return m_pos; }
  std::size_t remaining() const { return m_bytes.size() - m_pos; }
  bool atEnd() const { return m_pos == m_bytes.size(); }

  std::int32_t Int(const char* what) {
    if (remaining() < 4) Damaged(std::string(what) + " (4 bytes) runs past the end of the file");
    const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_pos);
    const std::uint32_t value = std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
                                (std::uint32_t(p[3]) << 24);
    m_pos += 4;
    return static_cast<std::int32_t>(value);
  }

  // At most 5 bytes, and a value that fits in 32 bits.
  std::uint32_t Varint(const char* what) {
    const std::size_t start = m_pos;
    std::uint64_t value = 0;
    for (int shift = 0, i = 0;; ++i, shift += 7) {
      if (i == 5) {
        m_pos = start;
        Damaged(std::string("the length of ") + what + " is a varint longer than 5 bytes");
      }
      if (m_pos >= m_bytes.size()) {
        m_pos = start;
        Damaged(std::string("the length of ") + what + " runs past the end of the file");
      }
      const auto byte = static_cast<unsigned char>(m_bytes[m_pos++]);
      value |= std::uint64_t(byte & 0x7F) << shift;
      if (!(byte & 0x80)) break;
    }
    if (value > 0xFFFFFFFFu) {
      m_pos = start;
      Damaged(std::string("the length of ") + what + " does not fit in 32 bits");
    }
    return static_cast<std::uint32_t>(value);
  }

  std::string_view String(const char* what) {
    const std::uint32_t length = Varint(what);
    if (length > remaining())
      Damaged(std::string(what) + " of " + std::to_string(length) + " bytes is longer than the " +
              std::to_string(remaining()) + " bytes left");
    std::string_view text = m_bytes.substr(m_pos, length);
    m_pos += length;
    return text;
  }

  [[noreturn]] void Damaged(const std::string& what) const {
    throw AssetBundleDataError(AssetBundleDataError::Kind::Damaged,
                               "dependency file (binary) at byte " + std::to_string(m_pos) + ": " + what);
  }

 private:
  std::string_view m_bytes;
  std::size_t m_pos = 0;
};

}  // namespace

void AssetBundleDataBinaryReader::Read(std::string_view bytes) {
  if (bytes.size() < 4 || bytes.substr(0, 4) != "ABDB") return;
  ByteCursor in(bytes.substr(4));
  try {
    const std::int32_t count = in.Int("the name count");
    if (count < 0) in.Damaged("negative name count " + std::to_string(count));
    // Each name takes at least its one-byte length.
    if (static_cast<std::size_t>(count) > in.remaining())
      in.Damaged("name count " + std::to_string(count) + " is larger than what remains of the file");
    std::vector<std::string_view> names;
    names.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) names.push_back(in.String("a name"));

    auto index = [&](const char* what) -> std::uint32_t {
      const std::size_t at = in.position() + 4;
      const std::int32_t value = in.Int(what);
      if (value < 0 || value >= count)
        throw AssetBundleDataError(AssetBundleDataError::Kind::Index,
                                   "dependency file (binary) at byte " + std::to_string(at) + ": " + what + " " +
                                       std::to_string(value) + " is outside the name table of " +
                                       std::to_string(count) + " names");
      return static_cast<std::uint32_t>(value);
    };

    // What each record of this file names, by table index, to link them without looking names
    // up: the index of the record's infoMap entry and its dependencies.
    struct Placed {
      AssetBundleData* record;
      std::size_t entry;
      std::uint32_t fullIndex;
      std::uint32_t firstDependency;
    };
    std::vector<Placed> read;
    std::vector<std::uint32_t> dependencyIndices;
    // A record takes at least 15 bytes; the name count is the likelier guess for a written file.
    const std::size_t expected = std::min(static_cast<std::size_t>(count), in.remaining() / 15);
    read.reserve(expected);
    dependencyIndices.reserve(expected * 2);
    ReserveRecords(expected);
    shortName2FullName.reserve(shortName2FullName.size() + expected);

    while (!in.atEnd()) {
      const std::string_view debugName = in.String("a debug name");
      const std::uint32_t fullIndex = index("full name index");
      // Both tables are probed at random places: the hashes come first so that their slots are
      // on their way while the record's strings are built.
      const std::uint64_t fullHash = AssetBundleNameHash::Hash(names[fullIndex]);
      infoMap.Prefetch(fullHash);
      const std::string_view shortName = in.String("a short name");
      const std::uint64_t shortHash = AssetBundleNameHash::Hash(shortName);
      shortName2FullName.Prefetch(shortHash);
      const std::string_view hash = in.String("a hash");
      const std::int32_t kind = in.Int("a kind");
      const std::int32_t deps = in.Int("a dependency count");
      if (deps < 0) in.Damaged("negative dependency count " + std::to_string(deps));
      if (static_cast<std::size_t>(deps) > in.remaining() / 4)
        in.Damaged("dependency count " + std::to_string(deps) + " is larger than what remains of the file");

      std::shared_ptr<AssetBundleData> record = NewRecord(expected > read.size() ? expected - read.size() : 0);
      record->debugName = std::string(debugName);
      record->fullName = std::string(names[fullIndex]);
      record->shortName = std::string(shortName);
      record->hash = std::string(hash);
      record->compositeType = static_cast<AssetBundleExportType>(kind);
      const auto firstDependency = static_cast<std::uint32_t>(dependencyIndices.size());
      record->dependencies.reserve(static_cast<std::size_t>(deps));
      for (std::int32_t d = 0; d < deps; ++d) {
        const std::uint32_t at = index("dependency index");
        dependencyIndices.push_back(at);
        record->dependencies.emplace_back(names[at]);
      }
      AssetBundleData& stored = *record;
      const std::size_t entry = Store(std::move(record), fullHash);
      shortName2FullName.try_emplace(shortHash, stored.shortName, &stored.fullName);
      read.push_back({&stored, entry, fullIndex, firstDependency});
    }

    // Table index → the record infoMap keeps under that name: a later record of a name replaces
    // an earlier one; names no record here carries are looked up (an earlier read's records).
    std::vector<AssetBundleData*> target(static_cast<std::size_t>(count), nullptr);
    std::vector<bool> known(static_cast<std::size_t>(count), false);
    for (const Placed& r : read) {
      target[r.fullIndex] = infoMap.entry(r.entry).second.get();
      known[r.fullIndex] = true;
    }
    auto resolve = [&](std::uint32_t at) {
      if (!known[at]) {
        target[at] = GetAssetBundleInfo(names[at]);
        known[at] = true;
      }
      return target[at];
    };
    for (std::size_t i = 0; i < read.size(); ++i) {
      AssetBundleData& record = *read[i].record;
      // A record a later one replaced is no longer in the set and stays unlinked.
      if (infoMap.entry(read[i].entry).second.get() != &record || record.isAnalyzed) continue;
      const std::uint32_t first = read[i].firstDependency;
      const std::size_t deps = record.dependencies.size();
      record.dependList.resize(deps);
      for (std::size_t d = 0; d < deps; ++d) record.dependList[d] = resolve(dependencyIndices[first + d]);
      record.isAnalyzed = true;
    }
  } catch (...) {
    Clear();
    throw;
  }
  // Links whatever else is not yet linked (records added without reading).
  AnalyzeAdded();
}

}  // namespace sandtray
