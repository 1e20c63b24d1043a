#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetDecoder.h"
#include "platform/assets/BundleArchive.h"

namespace sandtray {

// Builds a bundle file (the format is described in BundleArchive.h) from named assets.
//
// Assets keep the order they are added in; the first is the bundle's main asset. Their bytes
// are copied in when added and are the file formats AssetDecoder reads; the writer does not
// check them. Failures return false with error() naming what was refused or which file could not
// be read or written; a refused Add adds nothing. Not tied to an engine; one thread at a time.
class AssetBundleWriter {
 public:
  // The zstd level of the download form unless another is given.
  static constexpr int kDefaultLevel = 3;

  AssetBundleWriter() = default;

  // Refuses an empty name, a name longer than 65,535 bytes or holding a NUL, and a name already
  // added.
  bool Add(std::string name, AssetFormat format, std::span<const std::uint8_t> bytes);
  bool Add(std::string name, AssetFormat format, std::string_view bytes);
  // Reads the file at `path` now.
  bool AddFile(std::string name, AssetFormat format, const std::string& path);

  // Writes the bundle to `path` in `form` (the download form compressed at zstd `level`)
  // atomically (AtomicFile): on failure `path` is left as it was and no temporary file remains.
  bool Write(const std::string& path, BundleForm form, int level = kDefaultLevel);
  // The bytes of the bundle file; empty, with error(), when compression fails.
  std::vector<std::uint8_t> ToBytes(BundleForm form, int level = kDefaultLevel);

  std::size_t assetCount() const { return m_entries.size(); }
  // The checksum that identifies the bundle's contents (BundleArchive::contentChecksum; what a
  // recompression may be asked to expect). The same for both forms.
  std::uint64_t contentChecksum() const;
  const std::string& error() const { return m_error; }

 private:
  using Output = std::function<bool(std::span<const std::uint8_t>)>;
  std::vector<std::uint8_t> Table() const;
  // Sends the body in `form` to `out` and returns the header that describes it; false with
  // m_error when compression or `out` fails.
  bool EmitBody(BundleForm form, int level, const Output& out, BundleHeader& header);
  bool Refuse(std::string message);

  std::vector<BundleEntry> m_entries;
  std::vector<std::uint8_t> m_payload;
  std::string m_error;
};

}  // namespace sandtray
