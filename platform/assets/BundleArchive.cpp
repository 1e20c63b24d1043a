/*
 * Reads asset bundles into memory and answers lookups on them. OpenFile and OpenMemory run the
 * same sequence: decode the header, compare the declared sizes with the real ones, obtain the body
 * by mapping, copying or decompressing, and let Finish decode the table and build the name index.
 * The format helpers report failures without a file name; the two open functions wrap those
 * messages with the label. After opening, m_body points at the table followed by the payload
 * whichever way it was obtained, so lookups and checksum tests need not know the form.
 */
#include "platform/assets/BundleArchive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>
#include <zstd.h>

namespace sandtray {
namespace {

constexpr std::uint8_t kMagic[8] = {'S', 'N', 'D', 'B', 'N', 'D', 'L', 0x1A};
// Compressed input is read in steps of at most this size, so progress and cancellation are checked
// at least once per step.
constexpr std::size_t kReadChunk = 1 << 20;
// Largest piece StreamBody produces at once, with or without a destination.
constexpr std::size_t kBodyChunk = 4 << 20;

// Writes the low `bytes` bytes of `value`, lowest first, whatever the machine's byte order: 300 in
// two bytes becomes 2C 01. Higher bits are dropped silently, so the caller must pass a value that
// fits the field.
void Put(std::uint8_t* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The reverse of Put, for at most 8 bytes: 2C 01 gives 0x2C + (0x01 << 8) = 300.
std::uint64_t Get(const std::uint8_t* at, int bytes) {
  std::uint64_t value = 0;
  // Widened before the shift: a plain int could not be shifted by the 32 to 56 bits that the upper
  // bytes of an 8-byte field need.
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
  return value;
}

// Replaces both parts of `error` and returns false, so that a check can fail with a single return
// statement.
bool Fail(BundleArchive::Error& error, BundleResult code, std::string message) {
  error.code = code;
  error.message = std::move(message);
  return false;
}

// Closes a file descriptor when it goes out of scope.
struct FileCloser {
  // A negative value means there is nothing to close.
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// pread until `size` bytes are read or the file ends; the count read, or -1 on an error.
long long ReadAt(int fd, std::uint8_t* out, std::size_t size, std::uint64_t offset) {
  std::size_t done = 0;
  // pread may return fewer bytes than asked without being at the end, so it is repeated from where
  // it stopped. It takes an explicit offset and leaves the descriptor's own position alone.
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    // A signal interrupted the call before it read anything; this is not a failure, so try again.
    if (n < 0 && errno == EINTR) continue;
    // errno still holds the reason here, and the callers turn it into their message right away.
    if (n < 0) return -1;
    // End of file: the short count is returned, and the caller decides whether that means
    // truncation.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<long long>(done);
}

}  // namespace

// Looks at the one flag bit alone; DecodeHeader is what refuses headers with other bits set.
BundleForm BundleHeader::form() const {
  return (flags & BundleArchive::kFlagCompressed) ? BundleForm::Download : BundleForm::Runtime;
}

// Only a mapped body needs work here, since m_owned frees itself. Spans handed out by Bytes end
// with the archive in both cases.
BundleArchive::~BundleArchive() {
  if (m_map) ::munmap(m_map, m_map_size);
}

std::string BundleArchive::Describe(std::string_view label, std::string_view reason) {
  return fmt::format("'{}' {}", label, reason);
}

std::uint64_t BundleArchive::Checksum(std::span<const std::uint8_t> bytes) {
  return XXH3_64bits(bytes.data(), bytes.size());
}

// The array starts zeroed, which leaves the reserved bytes 20..23 at the zero that DecodeHeader
// insists on.
std::array<std::uint8_t, BundleArchive::kHeaderSize> BundleArchive::EncodeHeader(const BundleHeader& h) {
  std::array<std::uint8_t, kHeaderSize> out{};
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  Put(&out[8], h.version, 4);
  Put(&out[12], h.flags, 4);
  Put(&out[16], h.asset_count, 4);
  Put(&out[24], h.table_size, 8);
  Put(&out[32], h.payload_size, 8);
  Put(&out[40], h.stored_size, 8);
  Put(&out[48], h.table_checksum, 8);
  // Must come last: it hashes the 56 bytes before it, so a field written afterwards would make the
  // header read as damaged.
  Put(&out[56], XXH3_64bits(out.data(), 56), 8);
  return out;
}

// Fields are stored into `h` as the checks proceed, so after a false return `h` may be partly
// filled and must not be used.
bool BundleArchive::DecodeHeader(std::span<const std::uint8_t> bytes, BundleHeader& h, Error& error,
                                 std::uint64_t max_body_size) {
  // Input under 8 bytes counts as no bundle at all, while a correct signature with fewer than 64
  // bytes counts as a truncated one.
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
    return Fail(error, BundleResult::NotABundle, "is not an asset bundle (it does not start with a bundle signature)");
  if (bytes.size() < kHeaderSize)
    return Fail(error, BundleResult::Damaged,
                fmt::format("is truncated: {} bytes, less than a bundle header ({} bytes)", bytes.size(), kHeaderSize));
  const std::uint8_t* p = bytes.data();
  // Every version keeps the checksum where version 1 has it, so nothing in the header is
  // believed (the version least of all) before the checksum holds.
  if (Get(p + 56, 8) != XXH3_64bits(p, 56))
    return Fail(error, BundleResult::Damaged, "has a damaged header (checksum mismatch)");
  h.version = static_cast<std::uint32_t>(Get(p + 8, 4));
  if (h.version != kVersion)
    return Fail(error, BundleResult::UnsupportedVersion,
                fmt::format("has bundle format version {}; this build reads version {}", h.version, kVersion));
  h.flags = static_cast<std::uint32_t>(Get(p + 12, 4));
  h.asset_count = static_cast<std::uint32_t>(Get(p + 16, 4));
  h.table_size = Get(p + 24, 8);
  h.payload_size = Get(p + 32, 8);
  h.stored_size = Get(p + 40, 8);
  h.table_checksum = Get(p + 48, 8);
  // Unknown flag bits and a non-zero reserved field are reported as an unsupported format rather
  // than as damage, because the checksum has already shown that the header is intact.
  if ((h.flags & ~kFlagCompressed) != 0 || Get(p + 20, 4) != 0)
    return Fail(error, BundleResult::UnsupportedVersion,
                fmt::format("uses header flags 0x{:x} that this build does not know", h.flags));
  // Sizes a 64-bit offset cannot hold would overflow the arithmetic below; no real file has them.
  constexpr std::uint64_t kLimit = std::uint64_t{1} << 62;
  // With each size at most 2^62, table plus payload is at most 2^63, and adding the header size to
  // the stored size cannot wrap either. bodySize() is therefore usable from here on.
  if (h.table_size > kLimit || h.payload_size > kLimit || h.stored_size > kLimit)
    return Fail(error, BundleResult::Damaged, "has a damaged header (impossible sizes)");
  // Each entry takes its fixed part and a name of 1 to 65535 bytes.
  const std::uint64_t smallest_table = std::uint64_t{h.asset_count} * (kEntryFixedSize + 1);
  // For 2 assets the table must have between 2 * 29 = 58 and 2 * 65563 = 131126 bytes; for 0
  // assets it must be empty. A 32-bit count times either factor fits 64 bits.
  const std::uint64_t largest_table = std::uint64_t{h.asset_count} * (kEntryFixedSize + 0xFFFF);
  if (h.table_size < smallest_table || h.table_size > largest_table)
    return Fail(error, BundleResult::Damaged,
                fmt::format("has a damaged header ({} assets cannot fill a table of {} bytes)", h.asset_count,
                            h.table_size));
  // This also bounds the asset count: at 29 bytes or more per entry, 64 MiB holds about 2.3
  // million entries, which limits what DecodeTable reserves.
  if (h.table_size > kMaxTableSize)
    return Fail(error, BundleResult::TooLarge,
                fmt::format("declares an asset table of {} bytes, more than the limit of {} bytes", h.table_size,
                            kMaxTableSize));
  if (h.bodySize() > max_body_size)
    return Fail(error, BundleResult::TooLarge,
                fmt::format("declares {} bytes of contents, more than the limit of {} bytes", h.bodySize(),
                            max_body_size));
  // The compressed form has no such relation between the sizes; its body size is compared with the
  // frame's announcement in CheckFrameHeader.
  if (h.form() == BundleForm::Runtime && h.stored_size != h.bodySize())
    return Fail(error, BundleResult::Damaged, "has a damaged header (stored size differs from table and payload)");
  return true;
}

// Reads the frame header without decompressing anything, so the open functions can call it before
// they allocate the body.
bool BundleArchive::CheckFrameHeader(std::span<const std::uint8_t> frame_start, const BundleHeader& h, Error& error) {
  const unsigned long long announced = ZSTD_getFrameContentSize(frame_start.data(), frame_start.size());
  // The two special results are large unsigned numbers, not sizes, so they are sorted out before
  // the comparison with the body size.
  if (announced == ZSTD_CONTENTSIZE_ERROR)
    return Fail(error, BundleResult::Damaged, "has a damaged compressed body (no zstd frame header)");
  if (announced == ZSTD_CONTENTSIZE_UNKNOWN)
    return Fail(error, BundleResult::Damaged, "has a damaged compressed body (its frame does not announce its size)");
  if (announced != h.bodySize())
    return Fail(error, BundleResult::Damaged,
                fmt::format("has a damaged compressed body (its frame announces {} bytes, its header says {})",
                            announced, h.bodySize()));
  return true;
}

// Appends one entry to `table`. The name must have 1 to 65535 bytes, as its length field keeps 16
// bits. Offset, size and checksum are written as given, so they must be final by now.
void BundleArchive::EncodeEntry(const BundleEntry& e, std::vector<std::uint8_t>& table) {
  const std::size_t at = table.size();
  table.resize(at + kEntryFixedSize + e.name.size());
  // Taken after the resize, which may have moved the table's storage.
  std::uint8_t* p = table.data() + at;
  Put(p, static_cast<std::uint16_t>(e.format), 2);
  Put(p + 2, e.name.size(), 2);
  Put(p + 4, e.offset, 8);
  Put(p + 12, e.size, 8);
  Put(p + 20, e.checksum, 8);
  std::memcpy(p + kEntryFixedSize, e.name.data(), e.name.size());
}

// Walks the entries once, then tests the properties of the table as a whole. On failure `entries`
// may hold the ones decoded so far.
bool BundleArchive::DecodeTable(std::span<const std::uint8_t> table, const BundleHeader& h,
                                std::vector<BundleEntry>& entries, Error& error) {
  auto damaged = [&](std::string what) {
    return Fail(error, BundleResult::Damaged, "has a damaged asset table (" + what + ")");
  };
  if (table.size() != h.table_size) return damaged("it is shorter than its header says");
  // Checked before any entry is parsed. The bounds checks below are still needed, since a matching
  // checksum says nothing about whether the entries make sense.
  if (Checksum(table) != h.table_checksum) return damaged("checksum mismatch");
  entries.clear();
  entries.reserve(h.asset_count);
  std::size_t at = 0;
  // Where the next asset must start: the sum of the sizes so far. It never exceeds the payload
  // size, because an entry reaching further is refused.
  std::uint64_t next_offset = 0;
  for (std::uint32_t i = 0; i < h.asset_count; ++i) {
    // `at` never passes the end of the table, so this subtraction cannot wrap. Comparing what
    // remains, rather than adding to `at`, keeps the check free of overflow.
    if (table.size() - at < kEntryFixedSize) return damaged(fmt::format("entry {} is cut off", i));
    const std::uint8_t* p = table.data() + at;
    BundleEntry e;
    const auto code = static_cast<std::uint16_t>(Get(p, 2));
    const std::size_t name_size = Get(p + 2, 2);
    e.offset = Get(p + 4, 8);
    e.size = Get(p + 12, 8);
    e.checksum = Get(p + 20, 8);
    if (!AssetDecoder::IsKnownFormat(code)) return damaged(fmt::format("entry {} has unknown format code {}", i, code));
    e.format = static_cast<AssetFormat>(code);
    if (name_size == 0) return damaged(fmt::format("entry {} has no name", i));
    // The fixed part is known to fit by now, so the remainder is zero or more and can be compared
    // with the name length.
    if (table.size() - at - kEntryFixedSize < name_size) return damaged(fmt::format("entry {} is cut off", i));
    e.name.assign(reinterpret_cast<const char*>(p + kEntryFixedSize), name_size);
    if (e.name.find('\0') != std::string::npos) return damaged(fmt::format("entry {} has a NUL in its name", i));
    // Testing the offset first makes the subtraction valid, as next_offset is within the payload.
    // With a payload of 100 and first sizes of 30 and 50, the third entry must have offset 80 and
    // at most 20 bytes. An empty asset passes and shares its offset with the next one.
    if (e.offset != next_offset || e.size > h.payload_size - e.offset)
      return damaged(fmt::format("asset \"{}\" lies outside its place in the payload", e.name));
    next_offset = e.offset + e.size;
    at += kEntryFixedSize + name_size;
    entries.push_back(std::move(e));
  }
  // Together with the check after it, this leaves no byte of the table or payload unaccounted for.
  if (at != table.size()) return damaged("bytes after its last entry");
  if (next_offset != h.payload_size) return damaged("its assets do not fill the payload");
  // Views suffice because `entries` no longer grows. Sorting them puts equal names side by side,
  // so one pass over neighbours finds a duplicate without comparing every pair.
  std::vector<std::string_view> names;
  names.reserve(entries.size());
  for (const auto& e : entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  if (auto dup = std::adjacent_find(names.begin(), names.end()); dup != names.end())
    return damaged(fmt::format("the name \"{}\" is used twice", *dup));
  return true;
}

// Expects a header that DecodeHeader accepted and `error.code` at Success on entry, since a
// refusing sink is recognised as having set its own error by that code. Data already delivered is
// not taken back when a later check fails.
bool BundleArchive::StreamBody(int fd, const BundleHeader& h, std::uint8_t* destination, const Sink& sink,
                               const Progress& progress, Error& error) {
  const std::uint64_t body_size = h.bodySize();
  const std::uint64_t stored = h.stored_size;
  std::unique_ptr<std::uint8_t[]> out_buffer;
  // Without a destination this one buffer is reused for each piece, so a sink must finish with the
  // bytes, or copy them, before it returns.
  if (destination == nullptr) out_buffer.reset(new std::uint8_t[kBodyChunk]);
  std::uint64_t produced = 0;
  // The window the next output goes to: the destination at the produced position, or the buffer.
  auto window = [&](std::size_t& size) {
    if (destination) {
      // Capped to the space left, so the decoder cannot write past the destination. Once it is
      // full the window has size 0.
      size = static_cast<std::size_t>(std::min<std::uint64_t>(kBodyChunk, body_size - produced));
      return destination + produced;
    }
    // Not capped to what is still expected: surplus output lands in the buffer and is caught by
    // comparing it with the remaining size.
    size = kBodyChunk;
    return out_buffer.get();
  };
  auto deliver = [&](const std::uint8_t* piece, std::size_t size) {
    produced += size;
    // The bytes are counted before the sink sees them. The sink may be empty, as when OpenFile
    // decompresses straight into its destination.
    if (sink && !sink({piece, size})) {
      if (error.code == BundleResult::Success) Fail(error, BundleResult::Cancelled, "was not finished: cancelled");
      return false;
    }
    return true;
  };
  auto report = [&](std::uint64_t consumed) {
    // The fraction is of stored bytes; an empty body counts as done, which avoids dividing by
    // zero.
    if (progress && !progress(stored ? static_cast<float>(static_cast<double>(consumed) / stored) : 1.0f))
      return Fail(error, BundleResult::Cancelled, "was not finished: cancelled");
    return true;
  };
  auto read_failed = [&] {
    return Fail(error, BundleResult::ReadFailed, std::string("cannot be read: ") + std::strerror(errno));
  };
  auto truncated = [&] { return Fail(error, BundleResult::Damaged, "is truncated: its body ends early"); };

  if (h.form() == BundleForm::Runtime) {
    // An empty body skips the loop and succeeds without calling the sink or the progress function.
    while (produced < body_size) {
      std::size_t size = 0;
      std::uint8_t* to = window(size);
      // The buffer's window may be larger than the rest of the body; reading beyond it would hand
      // on bytes that do not belong to it.
      size = static_cast<std::size_t>(std::min<std::uint64_t>(size, body_size - produced));
      const long long n = ReadAt(fd, to, size, kHeaderSize + produced);
      if (n < 0) return read_failed();
      if (static_cast<std::size_t>(n) != size) return truncated();
      if (!deliver(to, size) || !report(produced)) return false;
    }
    return true;
  }

  std::unique_ptr<ZSTD_DCtx, decltype(&ZSTD_freeDCtx)> dctx(ZSTD_createDCtx(), &ZSTD_freeDCtx);
  if (!dctx) return Fail(error, BundleResult::ReadFailed, "cannot be read: out of memory");
  std::unique_ptr<std::uint8_t[]> in_buffer(new std::uint8_t[kReadChunk]);
  std::uint64_t consumed = 0;
  // Starts non-zero so that a body without stored bytes is not mistaken for a complete frame.
  std::size_t last = 1;  // ZSTD_decompressStream's last return: 0 once a frame is complete
  while (consumed < stored) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadChunk, stored - consumed));
    const long long n = ReadAt(fd, in_buffer.get(), want, kHeaderSize + consumed);
    if (n < 0) return read_failed();
    if (static_cast<std::size_t>(n) != want) return truncated();
    consumed += want;
    ZSTD_inBuffer in{in_buffer.get(), want, 0};
    // One input chunk can expand to many windows of output, so the decoder is called until it has
    // taken the whole chunk.
    while (in.pos < in.size) {
      // Tested before decoding on, because the decoder would otherwise begin a new frame with the
      // bytes left over. It also catches a frame that ended exactly at the previous chunk's end.
      if (last == 0) return Fail(error, BundleResult::Damaged, "has a damaged compressed body (data after its frame)");
      std::size_t size = 0;
      std::uint8_t* to = window(size);
      ZSTD_outBuffer out{to, size, 0};
      last = ZSTD_decompressStream(dctx.get(), &out, &in);
      if (ZSTD_isError(last))
        return Fail(error, BundleResult::Damaged,
                    std::string("has a damaged compressed body (") + ZSTD_getErrorName(last) + ")");
      // Checked before delivery, so a sink never receives more than the header announced.
      if (out.pos > body_size - produced)
        return Fail(error, BundleResult::Damaged, "has a damaged compressed body (it holds more than its header says)");
      // The decoder may take input without producing output yet; the sink is not called with empty
      // pieces.
      if (out.pos > 0 && !deliver(to, out.pos)) return false;
      // A full destination is no error in itself, as the decoder may still take the frame's last
      // bytes without output. Without this exit the loop could go round with no room to make
      // progress.
      if (size == 0 && out.pos == 0 && in.pos < in.size && last != 0) {
        // The destination is full but the frame goes on: it holds more than announced.
        return Fail(error, BundleResult::Damaged, "has a damaged compressed body (it holds more than its header says)");
      }
    }
    if (!report(consumed)) return false;
  }
  // Flush what the decoder still holds (its output may have been limited by the window).
  while (last != 0) {
    std::size_t size = 0;
    std::uint8_t* to = window(size);
    ZSTD_inBuffer in{nullptr, 0, 0};
    ZSTD_outBuffer out{to, size, 0};
    last = ZSTD_decompressStream(dctx.get(), &out, &in);
    if (ZSTD_isError(last))
      return Fail(error, BundleResult::Damaged,
                  std::string("has a damaged compressed body (") + ZSTD_getErrorName(last) + ")");
    if (out.pos > body_size - produced)
      return Fail(error, BundleResult::Damaged, "has a damaged compressed body (it holds more than its header says)");
    // There is no input left, so a call that yields nothing and does not complete the frame means
    // the frame was cut short.
    if (out.pos == 0 && last != 0) return truncated();
    if (out.pos > 0 && !deliver(to, out.pos)) return false;
  }
  // Too much output was refused above, so this catches a frame that completed with too little.
  if (produced != body_size)
    return Fail(error, BundleResult::Damaged,
                fmt::format("has a damaged compressed body (it holds {} bytes, its header says {})", produced, body_size));
  return true;
}

std::unique_ptr<BundleArchive> BundleArchive::OpenFile(const std::string& path, Error& error, const Progress& progress,
                                                       std::uint64_t max_body_size) {
  // Adds the path to a bare reason. Errors from the helpers pass through here too, with their own
  // code, so each message gets its label once.
  auto fail = [&](BundleResult code, std::string reason) {
    Fail(error, code, Describe(path, reason));
    return nullptr;
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(BundleResult::ReadFailed, std::string("cannot be opened: ") + std::strerror(errno));
  // Closes the file on each return from here on, including the successful one; a mapping stays
  // valid after its descriptor is closed.
  FileCloser closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(BundleResult::ReadFailed, std::string("cannot be read: ") + std::strerror(errno));
  // The size comparisons below rely on st_size, which is the length of the contents for a regular
  // file but not for a directory or device.
  if (!S_ISREG(info.st_mode)) return fail(BundleResult::ReadFailed, "is not a regular file");
  const auto file_size = static_cast<std::uint64_t>(info.st_size);

  std::array<std::uint8_t, kHeaderSize> head{};
  const long long got = ReadAt(fd, head.data(), head.size(), 0);
  if (got < 0) return fail(BundleResult::ReadFailed, std::string("cannot be read: ") + std::strerror(errno));
  // The constructor is private, so std::make_unique could not call it.
  auto archive = std::unique_ptr<BundleArchive>(new BundleArchive());
  archive->m_label = path;
  // Passes just the bytes that were read, so a file shorter than a header is told apart from a
  // full one.
  if (!DecodeHeader({head.data(), static_cast<std::size_t>(got)}, archive->m_header, error, max_body_size))
    return fail(error.code, error.message);
  const BundleHeader& h = archive->m_header;
  // Cannot wrap, as DecodeHeader limits the stored size. The file must match it exactly: a stored
  // size of 1000 requires 1064 bytes.
  const std::uint64_t expected = kHeaderSize + h.stored_size;
  if (file_size < expected)
    return fail(BundleResult::Damaged,
                fmt::format("is truncated: it has {} bytes, its header says {}", file_size, expected));
  if (file_size > expected)
    return fail(BundleResult::Damaged,
                fmt::format("is damaged: {} unexpected bytes follow its end", file_size - expected));

  if (h.form() == BundleForm::Runtime) {
    // Mapped, not read: assets are decoded straight from the file's pages. The mapping stays
    // valid when the file is replaced by a rename (as recompression does); truncating the file
    // in place while it is open is not supported.
    void* map = ::mmap(nullptr, static_cast<std::size_t>(file_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return fail(BundleResult::ReadFailed, std::string("cannot be mapped: ") + std::strerror(errno));
    // Stored at once, so the destructor unmaps the file if Finish later refuses the table.
    archive->m_map = map;
    archive->m_map_size = static_cast<std::size_t>(file_size);
    archive->m_body = static_cast<const std::uint8_t*>(map) + kHeaderSize;
  } else {
    // A frame may be shorter than the longest possible frame header, hence the smaller of the two
    // sizes in the read.
    std::array<std::uint8_t, kMaxFrameHeaderSize> frame{};
    const long long frame_got =
        ReadAt(fd, frame.data(), static_cast<std::size_t>(std::min<std::uint64_t>(frame.size(), h.stored_size)), kHeaderSize);
    if (frame_got < 0) return fail(BundleResult::ReadFailed, std::string("cannot be read: ") + std::strerror(errno));
    if (!CheckFrameHeader({frame.data(), static_cast<std::size_t>(frame_got)}, h, error))
      return fail(error.code, error.message);
    try {
      // At least one byte is requested, so an empty body still has an allocation of its own. The
      // bytes are left uninitialised because StreamBody either fills them or fails.
      archive->m_owned.reset(new std::uint8_t[h.bodySize() ? h.bodySize() : 1]);
    } catch (const std::bad_alloc&) {
      return fail(BundleResult::ReadFailed, fmt::format("cannot be opened: {} bytes of memory are not available", h.bodySize()));
    }
    if (!StreamBody(fd, h, archive->m_owned.get(), {}, progress, error)) return fail(error.code, error.message);
    archive->m_body = archive->m_owned.get();
  }
  // Finish takes ownership and destroys the archive when it fails, so `h` must not be used after
  // this line; the error alone is still valid.
  if (auto done = Finish(std::move(archive), error)) return done;
  return fail(error.code, error.message);
}

// Makes the same checks as OpenFile in the same order, but on bytes already at hand and without
// progress. Both forms end in memory the archive owns, so `bytes` is not needed after the return
// and mapped() is false.
std::unique_ptr<BundleArchive> BundleArchive::OpenMemory(std::span<const std::uint8_t> bytes, const std::string& label,
                                                         Error& error, std::uint64_t max_body_size) {
  auto fail = [&](BundleResult code, std::string reason) {
    Fail(error, code, Describe(label, reason));
    return nullptr;
  };
  auto archive = std::unique_ptr<BundleArchive>(new BundleArchive());
  archive->m_label = label;
  if (!DecodeHeader(bytes, archive->m_header, error, max_body_size)) return fail(error.code, error.message);
  const BundleHeader& h = archive->m_header;
  const std::uint64_t expected = kHeaderSize + h.stored_size;
  if (bytes.size() < expected)
    return fail(BundleResult::Damaged, fmt::format("is truncated: it has {} bytes, its header says {}", bytes.size(), expected));
  if (bytes.size() > expected)
    return fail(BundleResult::Damaged, fmt::format("is damaged: {} unexpected bytes follow its end", bytes.size() - expected));
  const std::uint8_t* stored = bytes.data() + kHeaderSize;
  // Done before the allocation below, so a frame that disagrees with the header costs no memory.
  if (h.form() == BundleForm::Download &&
      !CheckFrameHeader({stored, static_cast<std::size_t>(h.stored_size)}, h, error))
    return fail(error.code, error.message);
  try {
    archive->m_owned.reset(new std::uint8_t[h.bodySize() ? h.bodySize() : 1]);
  } catch (const std::bad_alloc&) {
    return fail(BundleResult::ReadFailed, fmt::format("cannot be opened: {} bytes of memory are not available", h.bodySize()));
  }
  if (h.form() == BundleForm::Runtime) {
    std::memcpy(archive->m_owned.get(), stored, h.bodySize());
  } else {
    // Decompresses in one call. The capacity given is the body size, so a frame that holds more
    // gives an error instead of writing past the buffer.
    const std::size_t n = ZSTD_decompress(archive->m_owned.get(), h.bodySize(), stored, h.stored_size);
    if (ZSTD_isError(n))
      return fail(BundleResult::Damaged, std::string("has a damaged compressed body (") + ZSTD_getErrorName(n) + ")");
    if (n != h.bodySize())
      return fail(BundleResult::Damaged,
                  fmt::format("has a damaged compressed body (it holds {} bytes, its header says {})", n, h.bodySize()));
  }
  archive->m_body = archive->m_owned.get();
  if (auto done = Finish(std::move(archive), error)) return done;
  return fail(error.code, error.message);
}

// The last step of both open functions; m_header and m_body must be set before it. Null means the
// table was refused, with the reason in `error` still lacking the label.
std::unique_ptr<BundleArchive> BundleArchive::Finish(std::unique_ptr<BundleArchive> archive, Error& error) {
  const BundleHeader& h = archive->m_header;
  if (!DecodeTable({archive->m_body, static_cast<std::size_t>(h.table_size)}, h, archive->m_entries, error))
    return nullptr;
  archive->m_by_name.reserve(archive->m_entries.size());
  // The index holds views of the names in m_entries, so that vector must not change afterwards.
  // Returning the archive moves a pointer, not the entries, and the views stay valid.
  for (std::size_t i = 0; i < archive->m_entries.size(); ++i)
    archive->m_by_name.emplace_back(archive->m_entries[i].name, static_cast<int>(i));
  // Pairs compare by name first; DecodeTable has refused duplicates, so the index never decides
  // the order.
  std::sort(archive->m_by_name.begin(), archive->m_by_name.end());
  return archive;
}

// Binary search over the sorted index. The search gives the first name not less than the key,
// which may be a different one: with "a" and "c" stored, "b" lands on "c", and the equality test
// turns that into -1.
int BundleArchive::Find(std::string_view name) const {
  auto it = std::lower_bound(m_by_name.begin(), m_by_name.end(), name,
                             [](const auto& item, std::string_view key) { return item.first < key; });
  return it != m_by_name.end() && it->first == name ? it->second : -1;
}

// The payload follows the table in the body: with a table of 100 bytes, an entry at offset 40 of
// size 10 is bytes 140 to 149. The entry must come from this archive, since its bounds were
// checked against this payload and are not checked again.
std::span<const std::uint8_t> BundleArchive::Bytes(const BundleEntry& entry) const {
  return {m_body + m_header.table_size + entry.offset, static_cast<std::size_t>(entry.size)};
}

// Hashes the asset's bytes anew on each call; no result is remembered.
bool BundleArchive::Verify(const BundleEntry& entry) const { return Checksum(Bytes(entry)) == entry.checksum; }

bool BundleArchive::VerifyAll(Error& error, const Progress& progress) const {
  const std::uint64_t total = m_header.payload_size;
  std::uint64_t done = 0;
  for (const BundleEntry& entry : m_entries) {
    if (!Verify(entry))
      return Fail(error, BundleResult::Damaged, fmt::format("is damaged: asset \"{}\" does not match its checksum", entry.name));
    done += entry.size;
    // Reported after each asset, by payload bytes: sizes 30 and 70 give 0.3 and then 1. When the
    // payload is empty, 1 is reported instead of dividing by zero.
    if (progress && !progress(total ? static_cast<float>(static_cast<double>(done) / total) : 1.0f))
      return Fail(error, BundleResult::Cancelled, "was not finished: cancelled");
  }
  return true;
}

bool BundleArchive::HoldsScene(std::string_view name) const { return HoldsScene(m_entries, name); }

// Works on a bare entry list, so it can be asked without an archive. An entry "levels/forest/Boss"
// matches that full name or "Boss", but not "forest/Boss".
bool BundleArchive::HoldsScene(const std::vector<BundleEntry>& entries, std::string_view name) {
  return std::any_of(entries.begin(), entries.end(), [name](const BundleEntry& entry) {
    // Assets of other formats are passed over even when their name matches.
    if (entry.format != AssetFormat::Scene) return false;
    const std::size_t cut = entry.name.rfind('/');
    return entry.name == name || (cut != std::string::npos && std::string_view(entry.name).substr(cut + 1) == name);
  });
}

}  // namespace sandtray
