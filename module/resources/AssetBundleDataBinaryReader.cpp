#include "module/resources/AssetBundleDataBinaryReader.h"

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

    auto name = [&](const char* what) -> std::string_view {
      const std::size_t at = in.position() + 4;
      const std::int32_t index = in.Int(what);
      if (index < 0 || index >= count)
        throw AssetBundleDataError(AssetBundleDataError::Kind::Index,
                                   "dependency file (binary) at byte " + std::to_string(at) + ": " + what + " " +
                                       std::to_string(index) + " is outside the name table of " +
                                       std::to_string(count) + " names");
      return names[static_cast<std::size_t>(index)];
    };

    while (!in.atEnd()) {
      auto record = std::make_shared<AssetBundleData>();
      record->debugName = in.String("a debug name");
      record->fullName = name("full name index");
      record->shortName = in.String("a short name");
      record->hash = in.String("a hash");
      record->compositeType = static_cast<AssetBundleExportType>(in.Int("a kind"));
      const std::int32_t deps = in.Int("a dependency count");
      if (deps < 0) in.Damaged("negative dependency count " + std::to_string(deps));
      if (static_cast<std::size_t>(deps) > in.remaining() / 4)
        in.Damaged("dependency count " + std::to_string(deps) + " is larger than what remains of the file");
      record->dependencies.reserve(static_cast<std::size_t>(deps));
      for (std::int32_t i = 0; i < deps; ++i) record->dependencies.emplace_back(name("dependency index"));
      AssetBundleData& stored = Store(std::move(record));
      AddShortName(stored.shortName, &stored.fullName);
    }
  } catch (...) {
    Clear();
    throw;
  }
  Analyze();
}

}  // namespace sandtray
