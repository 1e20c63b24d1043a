/*
 * Converts a bundle into the run-time form piece by piece on a worker thread. Run lowers the
 * thread's priority, calls Convert and stores the outcome before completing the operation. Convert
 * checks the header and file size first, then passes each piece of the body to a BodyChecker and
 * on to the output file, which it commits only after the checksums, the length and the required
 * scene have proved right. The worker writes m_result and m_error, and the accessors read them
 * only once completed() is true.
 */
#include "platform/assets/AssetBundleRecompressOperation.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xxhash.h>
#include <zstd.h>

#include "platform/runtime/AtomicFile.h"

namespace sandtray {
namespace {

using Error = BundleArchive::Error;

// Lowers the calling thread's scheduling priority for the background priorities.
void ApplyPriority(ThreadPriority priority) {
  // The step is relative to the current niceness and capped at 19: Low takes 0 to 10, and 15 to 19
  // rather than 25. Other priorities leave the thread as it is.
  int raise_niceness = 0;
  if (priority == ThreadPriority::Low) raise_niceness = 10;
  if (priority == ThreadPriority::BelowNormal) raise_niceness = 5;
  if (raise_niceness == 0) return;
  // Linux keeps niceness per thread, so using the thread id limits the change to this worker.
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  // getpriority can return -1 as a valid niceness, so only errno, cleared beforehand, tells a
  // failure from a result.
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  if (errno == 0) ::setpriority(PRIO_PROCESS, thread, std::min(19, current + raise_niceness));
}

// Follows the body as it streams by: collects the table, then checks each asset's checksum as
// its last byte passes.
class BodyChecker {
 public:
  // Keeps references to the header and the error, so both must outlive the checker.
  BodyChecker(const BundleHeader& header, Error& error) : m_header(header), m_error(error) {
    // DecodeHeader has bounded the table (kMaxTableSize).
    m_table.reserve(static_cast<std::size_t>(header.table_size));
    m_state.reset(XXH3_createState());
    XXH3_64bits_reset(m_state.get());
  }

  bool Feed(std::span<const std::uint8_t> piece) {
    // The second condition lets empty assets through when no bytes are left. With a table of 100
    // bytes and assets of 10, 0 and 5, a first piece of 110 bytes fills the table and the first
    // asset; the empty one is then checked with nothing in hand, and the loop stops at the third,
    // which still lacks 5 bytes.
    while (!piece.empty() || (m_table_done && m_index < m_entries.size() && m_entries[m_index].size == m_in_entry)) {
      if (!m_table_done) {
        // A piece may end inside the table or run past it: for a table of 100 bytes and pieces of
        // 64, the second gives 36 to the table and its other 28 go to the assets.
        const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), m_header.table_size - m_table.size()));
        m_table.insert(m_table.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(take));
        piece = piece.subspan(take);
        if (m_table.size() == m_header.table_size && !FinishTable()) return false;
        continue;
      }
      if (m_index >= m_entries.size()) break;  // more body than the table covers: StreamBody reports it
      const BundleEntry& entry = m_entries[m_index];
      const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), entry.size - m_in_entry));
      XXH3_64bits_update(m_state.get(), piece.data(), take);
      m_in_entry += take;
      piece = piece.subspan(take);
      if (m_in_entry == entry.size) {
        // Compared once the asset's last byte is in. A mismatch returns false, which ends the
        // streaming.
        if (XXH3_64bits_digest(m_state.get()) != entry.checksum) {
          m_error.code = BundleResult::Damaged;
          m_error.message = fmt::format("is damaged: asset \"{}\" does not match its checksum", entry.name);
          return false;
        }
        ++m_index;
        m_in_entry = 0;
        // The one hash state is reused, so it must start afresh for each asset.
        XXH3_64bits_reset(m_state.get());
      }
    }
    return true;
  }

  // The table's entries, once it has been read.
  const std::vector<BundleEntry>& entries() const { return m_entries; }

  // Called when the body ended; the table (and with it every empty asset) must have been seen.
  bool Finish() {
    // A table of size zero with an empty body never enters the loop in Feed, so it is decoded
    // here.
    if (!m_table_done && m_table.size() == m_header.table_size && !FinishTable()) return false;
    // Checks empty assets at the very end of the table that no later piece would have reached.
    if (!Feed({})) return false;
    if (!m_table_done || m_index != m_entries.size()) {
      m_error.code = BundleResult::Damaged;
      m_error.message = "is truncated: its body ends early";
      return false;
    }
    return true;
  }

 private:
  bool FinishTable() {
    if (!BundleArchive::DecodeTable(m_table, m_header, m_entries, m_error)) return false;
    m_table_done = true;
    return true;
  }

  struct StateFree {
    void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
  };

  const BundleHeader& m_header;
  Error& m_error;
  std::vector<std::uint8_t> m_table;
  bool m_table_done = false;
  std::vector<BundleEntry> m_entries;
  // The position in the body: the current entry and how many of its bytes have passed. Feed takes
  // the assets to follow the table back to back, in table order.
  std::size_t m_index = 0;
  std::uint64_t m_in_entry = 0;
  std::unique_ptr<XXH3_state_t, StateFree> m_state;
};

// Closes the input on every return path of Convert.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// The conversion itself; fills `error` (message without the input's name for input problems,
// naming the output for output problems) and returns false on failure.
bool Convert(const std::string& input, const std::string& output, const RecompressOptions& options,
             const std::atomic<bool>& cancel, const std::function<void(float)>& progress, Error& error) {
  // Returns false so that a failure can be recorded and returned in one statement, here and in the
  // streaming callback.
  auto fail = [&](BundleResult code, std::string message) {
    error.code = code;
    error.message = std::move(message);
    return false;
  };
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(BundleResult::ReadFailed, std::string("cannot be opened: ") + std::strerror(errno));
  FileCloser closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return fail(BundleResult::ReadFailed, std::string("cannot be read: ") + std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return fail(BundleResult::ReadFailed, "is not a regular file");
  std::uint8_t head[BundleArchive::kHeaderSize];
  ssize_t got = 0;
  // A signal can interrupt the read before any byte arrives, in which case it is simply repeated.
  do {
    got = ::pread(fd, head, sizeof head, 0);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return fail(BundleResult::ReadFailed, std::string("cannot be read: ") + std::strerror(errno));
  BundleHeader header;
  if (!BundleArchive::DecodeHeader({head, static_cast<std::size_t>(got)}, header, error, options.max_body_size)) return false;
  // The size must match exactly, so a cut-off or padded file is refused before the output is
  // opened.
  const std::uint64_t expected_size = BundleArchive::kHeaderSize + header.stored_size;
  const auto file_size = static_cast<std::uint64_t>(info.st_size);
  if (file_size < expected_size)
    return fail(BundleResult::Damaged, fmt::format("is truncated: it has {} bytes, its header says {}", file_size, expected_size));
  if (file_size > expected_size)
    return fail(BundleResult::Damaged, fmt::format("is damaged: {} unexpected bytes follow its end", file_size - expected_size));
  if (options.expected_checksum != 0 && header.table_checksum != options.expected_checksum)
    return fail(BundleResult::ChecksumMismatch, fmt::format("has content checksum {:016x}, not the expected {:016x}",
                                                            header.table_checksum, options.expected_checksum));
  if (header.form() == BundleForm::Download) {
    std::uint8_t frame[BundleArchive::kMaxFrameHeaderSize];
    // A very small bundle can hold fewer bytes than the largest frame header, so the read is
    // limited to what is stored.
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof frame, header.stored_size));
    do {
      got = ::pread(fd, frame, want, BundleArchive::kHeaderSize);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return fail(BundleResult::ReadFailed, std::string("cannot be read: ") + std::strerror(errno));
    if (!BundleArchive::CheckFrameHeader({frame, static_cast<std::size_t>(got)}, header, error)) return false;
  }

  AtomicFile out;
  if (!out.Open(output)) return fail(BundleResult::WriteFailed, out.error());
  // Only the compression flag and the stored size change. The table checksum is carried over, so
  // the output has the same content checksum as the input and counts as the same bundle when
  // opened.
  BundleHeader runtime = header;
  runtime.flags &= ~BundleArchive::kFlagCompressed;
  runtime.stored_size = header.bodySize();
  if (!out.Write(BundleArchive::EncodeHeader(runtime))) return fail(BundleResult::WriteFailed, out.error());

  BodyChecker checker(header, error);
  const bool streamed = BundleArchive::StreamBody(
      fd, header, nullptr,
      [&](std::span<const std::uint8_t> piece) {
        if (cancel.load(std::memory_order_relaxed)) return fail(BundleResult::Cancelled, "was not converted: cancelled");
        // Checked before it is written; the checker has already filled the same error object when
        // it refuses a piece.
        if (!checker.Feed(piece)) return false;
        if (!out.Write(piece)) return fail(BundleResult::WriteFailed, out.error());
        return true;
      },
      [&](float done) {
        progress(done);
        return !cancel.load(std::memory_order_relaxed);
      },
      error);
  if (!streamed || !checker.Finish()) return false;
  // Possible only now, since the entries are known once the table has streamed by.
  if (!options.required_scene.empty() && !BundleArchive::HoldsScene(checker.entries(), options.required_scene))
    return fail(BundleResult::ChecksumMismatch, fmt::format("does not hold the scene \"{}\"", options.required_scene));
  // The last step, so each failure or cancellation above returns without committing the output.
  if (!out.Commit()) return fail(BundleResult::WriteFailed, out.error());
  return true;
}

}  // namespace

AssetBundleRecompressOperation::AssetBundleRecompressOperation(std::string input, std::string output,
                                                               RecompressOptions options)
    : m_input(std::move(input)), m_output(std::move(output)), m_options(std::move(options)) {}

AssetBundleRecompressOperation::~AssetBundleRecompressOperation() {
  // Convert reads this flag for each piece and at each progress report, so the join waits only
  // until the next of these or the end of the work.
  m_cancel.store(true, std::memory_order_relaxed);
  if (m_worker.joinable()) m_worker.join();
}

void AssetBundleRecompressOperation::Start() {
  // A repeated call does nothing, whether the worker is still running or has finished.
  if (m_worker.joinable() || completed()) return;
  m_worker = std::thread([this] { Run(); });
}

BundleResult AssetBundleRecompressOperation::result() const {
  // An unfinished operation reports Cancelled, so it cannot be mistaken for a success.
  return completed() ? m_result : BundleResult::Cancelled;
}

std::string AssetBundleRecompressOperation::error() const { return completed() ? m_error : std::string(); }

void AssetBundleRecompressOperation::Run() {
  ApplyPriority(m_options.priority);
  Error error;
  // Streaming fills the progress only up to 0.99; the full 1.0 is set after Convert has returned.
  const bool ok = Convert(m_input, m_output, m_options, m_cancel,
                          [this](float done) { SetProgress(0.99f * done); }, error);
  if (ok) {
    m_result = BundleResult::Success;
  } else {
    m_result = error.code;
    // Output problems name the output already; everything else is about the input.
    m_error = error.code == BundleResult::WriteFailed ? error.message : BundleArchive::Describe(m_input, error.message);
  }
  SetProgress(1.0f);
  // Comes after m_result and m_error are written, because completion is what lets other threads
  // read them.
  Complete();
}

}  // namespace sandtray
