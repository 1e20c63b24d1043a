#include "platform/web/DownloadHandlerFile.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

namespace sandtray {
namespace {

namespace fs = std::filesystem;

std::string Errno() { return std::strerror(errno); }

// `text` in lower case when it is 32 hex digits; else empty.
std::string NormalizedMd5(std::string_view text) {
  if (text.size() != 32) return {};
  std::string lower;
  for (char c : text) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return {};
    lower += c;
  }
  return lower;
}

// A body up to this size is digested on the transfer thread as it arrives (a thread of its own
// would cost more than the digest); past it the digest moves to the handler's hasher.
constexpr std::size_t kDigestHere = 256 * 1024;

}  // namespace

// Digests the body on a thread of its own. The transfer thread copies each block into one of at
// most kBuffers buffers of kBufferSize and hands the full ones over; it waits only when all are
// queued (the digest is that far behind), so memory stays bounded whatever the body's size.
// Finish digests what is left and ends the thread; Stop (also the destructor) ends it after the
// buffer in hand, leaving the rest undigested. The digest context is used by the thread only
// between its start and its join.
class DownloadHandlerFile::Hasher {
 public:
  static constexpr std::size_t kBufferSize = 256 * 1024;
  static constexpr std::size_t kBuffers = 4;

  explicit Hasher(EVP_MD_CTX* digest) : m_digest(digest), m_thread([this] { Run(); }) {}
  ~Hasher() { Stop(); }
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;

  void Add(const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
      if (!m_current && !Acquire()) return;
      const std::size_t n = std::min(size, kBufferSize - m_fill);
      std::memcpy(m_current + m_fill, data, n);
      m_fill += n;
      data += n;
      size -= n;
      if (m_fill == kBufferSize) Submit();
    }
  }

  // False when OpenSSL failed to digest a block.
  bool Finish() {
    if (m_current && m_fill > 0) Submit();
    {
      std::lock_guard lock(m_mutex);
      m_finishing = true;
    }
    m_work.notify_one();
    if (m_thread.joinable()) m_thread.join();
    return !m_failed;
  }

  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopping = true;
    }
    m_work.notify_one();
    m_room.notify_all();
    if (m_thread.joinable()) m_thread.join();
  }

 private:
  struct Block {
    std::uint8_t* data;
    std::size_t size;
  };

  // A free buffer for the transfer thread, made while fewer than kBuffers exist.
  bool Acquire() {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [&] { return m_stopping || !m_free.empty() || m_buffers.size() < kBuffers; });
    if (m_stopping) return false;
    if (!m_free.empty()) {
      m_current = m_free.back();
      m_free.pop_back();
    } else {
      m_buffers.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize));
      m_current = m_buffers.back().get();
    }
    m_fill = 0;
    return true;
  }

  void Submit() {
    {
      std::lock_guard lock(m_mutex);
      m_queue.push_back({m_current, m_fill});
    }
    m_work.notify_one();
    m_current = nullptr;
    m_fill = 0;
  }

  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_work.wait(lock, [&] { return m_stopping || m_finishing || !m_queue.empty(); });
      if (m_stopping || m_queue.empty()) return;
      const Block block = m_queue.front();
      m_queue.pop_front();
      lock.unlock();
      if (!m_failed && EVP_DigestUpdate(m_digest, block.data, block.size) != 1) m_failed = true;
      lock.lock();
      m_free.push_back(block.data);
      m_room.notify_one();
    }
  }

  EVP_MD_CTX* const m_digest;
  bool m_failed = false;  // the thread's own until it is joined
  // The transfer thread's buffer being filled.
  std::uint8_t* m_current = nullptr;
  std::size_t m_fill = 0;

  std::mutex m_mutex;
  std::condition_variable m_work;  // a block was queued, or the end asked for
  std::condition_variable m_room;  // a buffer was freed
  std::vector<std::unique_ptr<std::uint8_t[]>> m_buffers;
  std::vector<std::uint8_t*> m_free;
  std::deque<Block> m_queue;
  bool m_finishing = false;
  bool m_stopping = false;
  std::thread m_thread;  // last: starts once everything above exists
};

DownloadHandlerFile::DownloadHandlerFile(std::string path) : m_path(std::move(path)) {}

DownloadHandlerFile::~DownloadHandlerFile() {
  m_hasher.reset();
  // A request always ends its handler; this only guards a handler dropped mid-way.
  // (The temporary file of the default mode goes with m_file.)
  if (m_fd >= 0) ::close(m_fd);
}

bool DownloadHandlerFile::OnBegin(std::string& error) {
  m_written = 0;
  m_hasher.reset();
  m_digest.reset();
  m_digested_here = 0;
  if (m_path.empty()) {
    error = "DownloadHandlerFile: no file path was given";
    return false;
  }
  m_md5.clear();
  if (!expectedMd5.empty()) {
    m_md5 = NormalizedMd5(expectedMd5);
    if (m_md5.empty()) {
      error = "Cannot download to '" + m_path + "': the expected MD5 '" + expectedMd5 + "' is not 32 hex digits";
      return false;
    }
    m_digest = Encoding::NewDigestContext();
    if (!m_digest || EVP_DigestInit_ex(m_digest.get(), EVP_md5(), nullptr) != 1) {
      m_digest.reset();
      error = "Cannot download to '" + m_path + "': OpenSSL cannot start an MD5 digest";
      return false;
    }
  }
  fs::path target(m_path);
  if (!target.has_filename()) {
    error = "DownloadHandlerFile: '" + m_path + "' names a directory, not a file";
    return false;
  }
  std::error_code ec;
  if (target.has_parent_path()) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) {
      error = "Cannot create the directory for '" + m_path + "': " + ec.message();
      return false;
    }
  }
  if (fs::is_directory(target, ec)) {
    error = "Cannot download to '" + m_path + "': it is a directory";
    return false;
  }
  m_in_place = !useTemporaryFile;
  if (m_in_place) {
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
      error = "Cannot open '" + m_path + "' for writing: " + Errno();
      return false;
    }
    m_writing = m_path;
    return true;
  }
  // A fresh temporary file each time: two downloads to the same target never share one. The body
  // is checked when it is opened, so it is renamed into place without waiting for the disk.
  if (!m_file.Open(m_path, AtomicFile::Options{.durable = false, .mode = 0644})) {
    error = "Cannot create a temporary file beside '" + m_path + "': " + m_file.error();
    return false;
  }
  m_writing = m_file.temporaryPath();
  return true;
}

bool DownloadHandlerFile::Digest(const std::uint8_t* data, std::size_t size, std::string& error) {
  if (!m_hasher && m_digested_here + size <= kDigestHere) {
    m_digested_here += size;
    if (EVP_DigestUpdate(m_digest.get(), data, size) == 1) return true;
    error = "Cannot take the MD5 of the body for '" + m_path + "'";
    return false;
  }
  if (!m_hasher) m_hasher = std::make_unique<Hasher>(m_digest.get());
  m_hasher->Add(data, size);
  return true;
}

bool DownloadHandlerFile::OnReceiveData(const std::uint8_t* data, std::size_t size, std::string& error) {
  // Handed to the hasher first, so that it digests while the block is written.
  if (m_digest && !Digest(data, size, error)) return false;
  if (!m_in_place) {
    if (!m_file.isOpen()) {
      error = "Cannot write to '" + m_path + "': the file is not open";
      return false;
    }
    if (!m_file.Write({data, size})) {
      error = "Cannot write to '" + m_writing + "': " + m_file.error();
      return false;
    }
    m_written += size;
    return true;
  }
  if (m_fd < 0) {
    error = "Cannot write to '" + m_path + "': the file is not open";
    return false;
  }
  while (size > 0) {
    ssize_t wrote = ::write(m_fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      error = "Cannot write to '" + m_writing + "': " + Errno();
      return false;
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
    m_written.fetch_add(static_cast<std::uint64_t>(wrote), std::memory_order_relaxed);
  }
  return true;
}

bool DownloadHandlerFile::OnComplete(std::string& error) {
  // A body with the wrong digest is a failed body: OnAbandon follows and discards it.
  if (m_digest) {
    bool ok = !m_hasher || m_hasher->Finish();
    m_hasher.reset();
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(m_digest.get(), digest, &length) == 1;
    m_digest.reset();
    if (!ok) {
      error = "Cannot take the MD5 of the body for '" + m_path + "'";
      return false;
    }
    const std::string actual = Encoding::HexLower({digest, length});
    if (actual != m_md5) {
      error = "The body for '" + m_path + "' has MD5 " + actual + ", expected " + m_md5;
      return false;
    }
  }
  if (!m_in_place) {
    if (!m_file.Commit()) {
      error = "Cannot move the download into place at '" + m_path + "': " + m_file.error();
      m_writing.clear();
      return false;
    }
    m_writing.clear();
    return true;
  }
  if (!Close(error)) return false;
  m_writing.clear();
  return true;
}

// Aborted and failed transfers are treated alike: either way the body is incomplete.
void DownloadHandlerFile::OnAbandon(bool) {
  m_hasher.reset();
  m_digest.reset();
  if (!m_in_place) {
    m_file.Discard();
    m_writing.clear();
    return;
  }
  std::string ignored;
  Close(ignored);
  if (m_writing.empty()) return;
  if (removeFileOnAbort) {
    std::error_code ec;
    fs::remove(m_writing, ec);
  }
  m_writing.clear();
}

bool DownloadHandlerFile::Close(std::string& error) {
  if (m_fd < 0) return true;
  int result = ::close(m_fd);
  m_fd = -1;
  if (result != 0) {
    error = "Cannot finish writing '" + m_writing + "': " + Errno();
    return false;
  }
  return true;
}

}  // namespace sandtray
