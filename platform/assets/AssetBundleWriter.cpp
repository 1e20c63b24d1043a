/*
 * Collects named assets in memory and serialises them as one bundle of header, asset table and
 * payload. The Add overloads append to a shared payload buffer and entry list. Write and ToBytes
 * both run EmitBody, which sends the body to a callback, plain or as one zstd frame, and fills in
 * the header. That header is complete only after the body has gone out, so both callers reserve
 * its space first and overwrite it last.
 */
#include "platform/assets/AssetBundleWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>

#include <fmt/format.h>
#include <zstd.h>

#include "platform/runtime/AtomicFile.h"

namespace sandtray {
namespace {

constexpr std::size_t kMaxName = 65535;

}  // namespace

// Returns false so that a caller can record the message and fail in one statement.
bool AssetBundleWriter::Refuse(std::string message) {
  m_error = std::move(message);
  return false;
}

bool AssetBundleWriter::Add(std::string name, AssetFormat format, std::span<const std::uint8_t> bytes) {
  if (name.empty()) return Refuse("AssetBundleWriter: an asset needs a name");
  if (name.size() > kMaxName)
    return Refuse(fmt::format("AssetBundleWriter: the asset name \"{}...\" is longer than {} bytes", name.substr(0, 40), kMaxName));
  if (name.find('\0') != std::string::npos) return Refuse("AssetBundleWriter: an asset name may not hold a NUL");
  if (!AssetDecoder::IsKnownFormat(static_cast<std::uint16_t>(format)))
    return Refuse(fmt::format("AssetBundleWriter: asset \"{}\" has an unknown format", name));
  // The match is exact, and each new name is compared with those already added, so adding n assets
  // takes about n²/2 comparisons.
  for (const auto& e : m_entries)
    if (e.name == name) return Refuse(fmt::format("AssetBundleWriter: the bundle already holds an asset \"{}\"", name));
  BundleEntry entry;
  entry.name = std::move(name);
  entry.format = format;
  // Taken before the bytes are appended, so it counts from the start of the payload, without
  // padding: after assets of 100 and 50 bytes the third gets offset 150.
  entry.offset = m_payload.size();
  entry.size = bytes.size();
  entry.checksum = BundleArchive::Checksum(bytes);
  m_payload.insert(m_payload.end(), bytes.begin(), bytes.end());
  m_entries.push_back(std::move(entry));
  m_error.clear();
  return true;
}

bool AssetBundleWriter::Add(std::string name, AssetFormat format, std::string_view bytes) {
  return Add(std::move(name), format, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// The file is read whole and then copied into the payload by Add, so for a moment its bytes are
// held twice.
bool AssetBundleWriter::AddFile(std::string name, AssetFormat format, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Refuse(fmt::format("AssetBundleWriter: cannot read '{}' for asset \"{}\"", path, name));
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return Refuse(fmt::format("AssetBundleWriter: cannot read '{}' for asset \"{}\"", path, name));
  return Add(std::move(name), format, std::span<const std::uint8_t>(bytes));
}

std::vector<std::uint8_t> AssetBundleWriter::Table() const {
  std::vector<std::uint8_t> table;
  for (const auto& e : m_entries) BundleArchive::EncodeEntry(e, table);
  return table;
}

std::uint64_t AssetBundleWriter::contentChecksum() const { return BundleArchive::Checksum(Table()); }

bool AssetBundleWriter::EmitBody(BundleForm form, int level, const Output& out, BundleHeader& header) {
  const std::vector<std::uint8_t> table = Table();
  header = BundleHeader{};
  header.version = BundleArchive::kVersion;
  header.asset_count = static_cast<std::uint32_t>(m_entries.size());
  header.table_size = table.size();
  header.payload_size = m_payload.size();
  // Covers the uncompressed table, the same bytes contentChecksum() hashes, so both forms of a
  // bundle carry the same value.
  header.table_checksum = BundleArchive::Checksum(table);
  if (form == BundleForm::Runtime) {
    header.stored_size = header.bodySize();
    return out(table) && out(m_payload);
  }

  header.flags = BundleArchive::kFlagCompressed;
  std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> cctx(ZSTD_createCCtx(), &ZSTD_freeCCtx);
  if (!cctx) return Refuse("AssetBundleWriter: out of memory");
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_compressionLevel, level);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_checksumFlag, 1);
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 1);
  // Compression on several threads where the library supports it (the frame is the same format).
  const unsigned workers = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
  // The clamp turns an unknown count of 0 into 1 worker and 16 into 8. The result is ignored
  // because a zstd built without threads rejects this parameter and still compresses on the
  // calling thread.
  ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_nbWorkers, static_cast<int>(workers));
  // zstd fails the end step if the bytes fed in do not add up to this size, so it must cover both
  // the table and the payload.
  ZSTD_CCtx_setPledgedSrcSize(cctx.get(), header.bodySize());

  std::vector<std::uint8_t> buffer(std::max<std::size_t>(ZSTD_CStreamOutSize(), 1 << 20));
  std::uint64_t stored = 0;
  // Feeds one input through the compressor, passing on output whenever a call yields some; a call
  // may take input and yield none.
  auto pump = [&](std::span<const std::uint8_t> input, ZSTD_EndDirective mode) {
    ZSTD_inBuffer in{input.data(), input.size(), 0};
    for (;;) {
      ZSTD_outBuffer o{buffer.data(), buffer.size(), 0};
      const std::size_t left = ZSTD_compressStream2(cctx.get(), &o, &in, mode);
      if (ZSTD_isError(left)) return Refuse(std::string("AssetBundleWriter: compression failed: ") + ZSTD_getErrorName(left));
      if (o.pos > 0) {
        stored += o.pos;
        if (!out({buffer.data(), o.pos})) return false;
      }
      // While continuing, consumed input is enough, as zstd may hold output back for later; when
      // ending, 0 left means the frame is fully flushed.
      const bool finished = mode == ZSTD_e_end ? left == 0 : in.pos == in.size;
      if (finished) return true;
    }
  };
  // Both pieces share one frame, so only the second call may end it; an empty payload still has to
  // go through to close the frame.
  if (!pump(table, ZSTD_e_continue) || !pump(m_payload, ZSTD_e_end)) return false;
  header.stored_size = stored;
  return true;
}

bool AssetBundleWriter::Write(const std::string& path, BundleForm form, int level) {
  AtomicFile file;
  if (!file.Open(path)) return Refuse("AssetBundleWriter: " + file.error());
  // The header goes first as a placeholder: the stored size is known only at the end.
  BundleHeader header;
  const auto placeholder = BundleArchive::EncodeHeader(header);
  if (!file.Write(placeholder)) return Refuse("AssetBundleWriter: " + file.error());
  // EmitBody returns false for a file error and a compression error alike. This flag tells them
  // apart, so that a compression message already in m_error is not overwritten.
  bool write_failed = false;
  const bool emitted = EmitBody(form, level, [&](std::span<const std::uint8_t> piece) {
    if (file.Write(piece)) return true;
    write_failed = true;
    return false;
  }, header);
  if (write_failed) return Refuse("AssetBundleWriter: " + file.error());
  if (!emitted) return false;
  // The real header must replace the placeholder before Commit puts the file in place.
  if (!file.WriteAt(BundleArchive::EncodeHeader(header), 0) || !file.Commit())
    return Refuse("AssetBundleWriter: " + file.error());
  m_error.clear();
  return true;
}

std::vector<std::uint8_t> AssetBundleWriter::ToBytes(BundleForm form, int level) {
  std::vector<std::uint8_t> bytes(BundleArchive::kHeaderSize);
  BundleHeader header;
  const bool emitted = EmitBody(form, level, [&](std::span<const std::uint8_t> piece) {
    bytes.insert(bytes.end(), piece.begin(), piece.end());
    return true;
  }, header);
  // A successful result holds at least the header, so an empty vector can only mean failure.
  if (!emitted) return {};
  const auto head = BundleArchive::EncodeHeader(header);
  std::copy(head.begin(), head.end(), bytes.begin());
  m_error.clear();
  return bytes;
}

}  // namespace sandtray
