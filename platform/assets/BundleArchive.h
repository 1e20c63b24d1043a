#pragma once

// The asset bundle file format (version 1). All integers are little-endian.
//
//   header (64 bytes, never compressed)
//     0  8  magic "SNDBNDL\x1A"
//     8  4  format version: 1
//    12  4  flags: bit 0 set = download form (the body is one zstd frame); clear = run-time form
//             (the body is stored as it is); other bits must be zero
//    16  4  asset count
//    20  4  reserved, zero
//    24  8  table size: bytes of the asset table
//    32  8  payload size: bytes of the payload
//    40  8  stored size: bytes of the file after the header (run-time form: table size +
//             payload size; download form: the zstd frame's size); the file ends there
//    48  8  table checksum: XXH3-64 (seed 0) of the table's bytes
//    56  8  header checksum: XXH3-64 (seed 0) of header bytes 0..55
//   body: the asset table, then the payload (in the download form both are compressed
//         together, at any zstd level, as one frame with its content size and checksum)
//     table: asset count entries, each
//        0  2  format code (AssetFormat)
//        2  2  name length N, 1..65535
//        4  8  offset of the asset's bytes from the start of the payload
//       12  8  size of the asset's bytes
//       20  8  checksum: XXH3-64 (seed 0) of the asset's bytes
//       28  N  name, UTF-8, no NUL, unique in the bundle
//     payload: the assets' bytes, in table order, back to back (the first asset starts at 0,
//              each next one where the previous ended, the last ends at the payload size)
//
// The first asset is the bundle's main asset. Asset bytes are the same file formats the
// built-in resources read (AssetDecoder). The header and the table are checked when a bundle is
// opened (signature, header checksum, then version, flags, sizes against the file and the
// limits, the table checksum, every entry); an asset's own checksum is checked when the asset
// is first read. The table checksum covers every name, format, size and asset checksum, so it
// identifies the bundle's contents.
//
// Every format version keeps the signature in bytes 0..7, the version in 8..11 and the header
// checksum (over bytes 0..55) in 56..63, so the checksum is checked before the version is
// believed: a damaged version field reads as a damaged header, not as a bundle of another
// version.
//
// Limits. A declared size is checked before anything is allocated or written: a body (table and
// payload) beyond the caller's cap (kDefaultMaxBodySize unless given) is refused as TooLarge;
// a table must be able to hold its asset count (each entry at least kEntryFixedSize + 1 bytes)
// and is at most kMaxTableSize; the download form's zstd frame must announce the body size the
// header gives.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/AssetDecoder.h"

namespace sandtray {

enum class BundleForm {
  Download,  // the body compressed as a whole with zstd: small to transfer
  Runtime,   // the body stored as it is: read in place, without a copy
};

// The outcome of opening, converting or checking a bundle.
enum class BundleResult {
  Success,
  NotABundle,          // no bundle signature (not a bundle file at all)
  UnsupportedVersion,  // a bundle of a format version this build does not read
  Damaged,             // truncated, or a checksum, size or table entry that does not add up
  ChecksumMismatch,    // the contents are intact but not the ones the caller expected
  TooLarge,            // declares a body larger than the caller's limit
  AlreadyLoaded,       // a bundle with the same contents is already open
  ReadFailed,          // the file cannot be opened or read
  WriteFailed,         // the output cannot be written
  Cancelled,
};

// One asset of the table.
struct BundleEntry {
  std::string name;
  AssetFormat format = AssetFormat::Bytes;
  std::uint64_t offset = 0;  // from the start of the payload
  std::uint64_t size = 0;
  std::uint64_t checksum = 0;
};

// The decoded fixed header.
struct BundleHeader {
  std::uint32_t version = 0;
  std::uint32_t flags = 0;
  std::uint32_t asset_count = 0;
  std::uint64_t table_size = 0;
  std::uint64_t payload_size = 0;
  std::uint64_t stored_size = 0;
  std::uint64_t table_checksum = 0;

  BundleForm form() const;
  std::uint64_t bodySize() const { return table_size + payload_size; }
};

// An opened bundle file: its checked header and table, and its body, either mapped from the file
// (run-time form) or decompressed into memory (download form, or any bundle opened from memory).
//
// Opening reads nothing but the file and may run on any thread; the archive is immutable once
// made, so its queries may then be used from any thread. Failures return null and fill `error`
// with a result code and a message that names the file (its label) and what is wrong.
class BundleArchive {
 public:
  static constexpr std::size_t kHeaderSize = 64;
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::uint32_t kFlagCompressed = 1;
  static constexpr std::size_t kEntryFixedSize = 28;
  // The largest body (table and payload) opened or converted unless the caller gives its own.
  static constexpr std::uint64_t kDefaultMaxBodySize = std::uint64_t{2} << 30;
  // The largest asset table: about 600,000 entries with long names.
  static constexpr std::uint64_t kMaxTableSize = std::uint64_t{64} << 20;
  // The longest zstd frame header: enough of the download form's body for CheckFrameHeader.
  static constexpr std::size_t kMaxFrameHeaderSize = 18;

  struct Error {
    BundleResult code = BundleResult::Success;
    std::string message;  // "'<label>' is truncated: ..."
  };
  // Called while a body is read with the fraction done (0..1); returning false cancels.
  using Progress = std::function<bool(float done)>;

  ~BundleArchive();
  BundleArchive(const BundleArchive&) = delete;
  BundleArchive& operator=(const BundleArchive&) = delete;

  // `max_body_size` caps the body (table and payload) the file may declare (see Limits).
  static std::unique_ptr<BundleArchive> OpenFile(const std::string& path, Error& error, const Progress& progress = {},
                                                 std::uint64_t max_body_size = kDefaultMaxBodySize);
  // Copies (run-time form) or decompresses (download form) `bytes`; `label` names them in messages.
  static std::unique_ptr<BundleArchive> OpenMemory(std::span<const std::uint8_t> bytes, const std::string& label,
                                                   Error& error, std::uint64_t max_body_size = kDefaultMaxBodySize);

  // Format helpers, shared with the writer and the recompression.
  static std::array<std::uint8_t, kHeaderSize> EncodeHeader(const BundleHeader& header);
  // Checks the signature, header checksum, version, flags and declared sizes (see Limits);
  // false with error.code and a message (without the label) otherwise. `bytes` may be shorter
  // than a header.
  static bool DecodeHeader(std::span<const std::uint8_t> bytes, BundleHeader& header, Error& error,
                           std::uint64_t max_body_size = kDefaultMaxBodySize);
  // Checks that the start of a download form's stored body (`frame_start`, the first bytes after
  // the header) is a zstd frame announcing exactly header.bodySize() bytes; false with a message
  // (without the label) otherwise.
  static bool CheckFrameHeader(std::span<const std::uint8_t> frame_start, const BundleHeader& header, Error& error);
  static void EncodeEntry(const BundleEntry& entry, std::vector<std::uint8_t>& table);
  // Checks the table against the header (checksum, entry bounds, layout, names); false with a
  // message (without the label) otherwise.
  static bool DecodeTable(std::span<const std::uint8_t> table, const BundleHeader& header,
                          std::vector<BundleEntry>& entries, Error& error);
  static std::uint64_t Checksum(std::span<const std::uint8_t> bytes);
  // Reads the body of a bundle whose header is `header` from the open file `fd` (starting right
  // after the header), decompressing the download form, and hands it to `sink` in order, in
  // pieces; a false from `sink` stops with Cancelled (its own error, if it set one, is kept).
  // With `destination` (bodySize() bytes) the body is produced straight into it. Checks that the
  // stored bytes give exactly the body the header announces; false with error otherwise.
  using Sink = std::function<bool(std::span<const std::uint8_t> piece)>;
  static bool StreamBody(int fd, const BundleHeader& header, std::uint8_t* destination, const Sink& sink,
                         const Progress& progress, Error& error);
  // "'<label>' " followed by `reason`: the form of every message about a bundle.
  static std::string Describe(std::string_view label, std::string_view reason);

  const std::string& label() const { return m_label; }
  const BundleHeader& header() const { return m_header; }
  // The form of the file it was opened from.
  BundleForm form() const { return m_header.form(); }
  // True when the body is mapped from the file rather than held in memory.
  bool mapped() const { return m_map != nullptr; }
  std::uint64_t contentChecksum() const { return m_header.table_checksum; }
  const std::vector<BundleEntry>& entries() const { return m_entries; }
  // The index of the entry named `name`, or -1.
  int Find(std::string_view name) const;
  // The stored bytes of an entry (not checked; see Verify).
  std::span<const std::uint8_t> Bytes(const BundleEntry& entry) const;
  // Whether the entry's bytes match its checksum.
  bool Verify(const BundleEntry& entry) const;
  // Checks every entry's bytes against its checksum, in order (reading the whole payload);
  // false with Damaged and a message naming the first damaged asset (without the label), or
  // Cancelled when `progress` returns false.
  bool VerifyAll(Error& error, const Progress& progress = {}) const;
  // Whether the bundle holds the scene document `name`, by its full name or its last "/" part
  // (as SceneManager finds a bundle's scenes).
  bool HoldsScene(std::string_view name) const;
  static bool HoldsScene(const std::vector<BundleEntry>& entries, std::string_view name);

 private:
  BundleArchive() = default;
  static std::unique_ptr<BundleArchive> Finish(std::unique_ptr<BundleArchive> archive, Error& error);

  std::string m_label;
  BundleHeader m_header;
  std::vector<BundleEntry> m_entries;
  std::vector<std::pair<std::string_view, int>> m_by_name;  // sorted by name; views into m_entries
  // The body: either a read-only mapping of the whole file (m_map, m_map_size) or m_owned.
  void* m_map = nullptr;
  std::size_t m_map_size = 0;
  std::unique_ptr<std::uint8_t[]> m_owned;
  const std::uint8_t* m_body = nullptr;
};

}  // namespace sandtray
