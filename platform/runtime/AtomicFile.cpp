/*
 * Writes a file under a temporary name beside its target and then moves it into place in one step.
 * Open or OpenAt creates the temporary file, the write functions fill it, and Commit or
 * CommitIfAbsent first runs Finish, which flushes and closes, and then renames or links. A
 * non-empty m_temporary means there is still a file to remove, so the paths that remove or rename
 * it clear the name too. FreeAsideName stands apart and picks an unused name for a file being set
 * aside.
 */
#include "platform/runtime/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sandtray {
namespace {

std::atomic<unsigned> g_counter{0};
constexpr std::uint64_t kWritebackStep = 8 << 20;
constexpr std::string_view kMarker = ".tmp-";

// Empty text is refused, so "a.tmp--5" with no process id does not count as a temporary name.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

AtomicFile::~AtomicFile() {
  Discard();
  CloseDirectory();
}

void AtomicFile::CloseDirectory() {
  if (m_directory >= 0) ::close(m_directory);
  m_directory = -1;
}

bool AtomicFile::IsTemporaryName(std::string_view file_name) {
  // The last marker counts, since the target's own name may contain one: "a.tmp-1-2.tmp-30-4"
  // leaves "30-4". A marker at position 0 has no target name before it and is refused.
  const std::size_t marker = file_name.rfind(kMarker);
  if (marker == std::string_view::npos || marker == 0) return false;
  const std::string_view rest = file_name.substr(marker + kMarker.size());
  const std::size_t dash = rest.find('-');
  return dash != std::string_view::npos && AllDigits(rest.substr(0, dash)) && AllDigits(rest.substr(dash + 1));
}

int AtomicFile::Directory() const { return m_directory >= 0 ? m_directory : AT_FDCWD; }

bool AtomicFile::Fail(const std::string& what) {
  // Reads errno, so callers must come here before any cleanup call that could overwrite it.
  m_error = "cannot write '" + m_path + "': " + what + ": " + std::strerror(errno);
  return false;
}

bool AtomicFile::Open(const std::string& path, Options options) { return OpenAt(AT_FDCWD, path, options); }

bool AtomicFile::OpenAt(int directory, const std::string& name, Options options) {
  // Order matters: the old temporary file is removed relative to the old directory, so that
  // descriptor must still be open.
  Discard();
  CloseDirectory();
  m_path = name;
  m_options = options;
  m_error.clear();
  m_written = m_written_back = 0;
  if (directory != AT_FDCWD) {
    m_directory = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    if (m_directory < 0) return Fail("cannot use its directory");
  }
  // A name no other writer uses: the process and a per-process counter; O_EXCL guards the rest.
  for (int attempt = 0; attempt < 100; ++attempt) {
    m_temporary = name + std::string(kMarker) + std::to_string(::getpid()) + "-" + std::to_string(g_counter++);
    m_fd = ::openat(Directory(), m_temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.mode);
    if (m_fd >= 0) return true;
    if (errno != EEXIST) break;
  }
  // No file of ours was created, so forget the name; otherwise Discard would unlink a file that
  // belongs to another writer.
  m_temporary.clear();
  return Fail("cannot create a file beside it");
}

bool AtomicFile::Write(std::span<const std::uint8_t> bytes) {
  if (m_fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("write failed");
    // write may take only part of the bytes; the loop goes on with the rest.
    done += static_cast<std::size_t>(n);
  }
  m_written += bytes.size();
  if (m_options.durable && m_written - m_written_back >= kWritebackStep) StartWriteback();
  return true;
}

bool AtomicFile::Write(std::string_view bytes) {
  return Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

void AtomicFile::StartWriteback() {
#ifdef __linux__
  // Only a hint: failures change nothing, Commit's fsync still makes the file durable.
  ::sync_file_range(m_fd, static_cast<off_t>(m_written_back), static_cast<off_t>(m_written - m_written_back),
                    SYNC_FILE_RANGE_WRITE);
#endif
  m_written_back = m_written;
}

bool AtomicFile::WriteAt(std::span<const std::uint8_t> bytes, std::uint64_t offset) {
  if (m_fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    // pwrite leaves the append position alone, so a header can be filled in later while Write goes
    // on at the end; writtenBytes does not change either.
    const ssize_t n = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail("write failed");
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Flushes (when durable) and closes the temporary file; on failure removes it.
bool AtomicFile::Finish() {
  if (m_fd < 0) return false;
  if (m_options.durable && ::fsync(m_fd) != 0) {
    Fail("flushing to the disk failed");
    Discard();
    return false;
  }
  const int fd = m_fd;
  // Forgotten before closing, since the number may be reused even when close reports an error, and
  // Discard must not close it again.
  m_fd = -1;
  if (::close(fd) != 0) {
    Fail("closing failed");
    ::unlinkat(Directory(), m_temporary.c_str(), 0);
    m_temporary.clear();
    return false;
  }
  return true;
}

bool AtomicFile::Commit() {
  if (!Finish()) return false;
  if (::renameat(Directory(), m_temporary.c_str(), Directory(), m_path.c_str()) != 0) {
    Fail("renaming the finished file into place failed");
    ::unlinkat(Directory(), m_temporary.c_str(), 0);
    m_temporary.clear();
    return false;
  }
  m_temporary.clear();
  SyncDirectory();
  return true;
}

bool AtomicFile::CommitIfAbsent(bool& existed) {
  existed = false;
  if (!Finish()) return false;
  // A hard link fails with EEXIST instead of replacing the target, which makes the check and the
  // placing one step.
  const bool linked = ::linkat(Directory(), m_temporary.c_str(), Directory(), m_path.c_str(), 0) == 0;
  // Saved because unlinkat below may change errno before Fail reads it.
  const int link_errno = errno;
  ::unlinkat(Directory(), m_temporary.c_str(), 0);
  m_temporary.clear();
  if (!linked) {
    errno = link_errno;
    existed = link_errno == EEXIST;
    return Fail(existed ? "it exists already" : "putting the finished file into place failed");
  }
  SyncDirectory();
  return true;
}

void AtomicFile::SyncDirectory() const {
  if (!m_options.durable) return;
  if (m_directory >= 0) {
    ::fsync(m_directory);
    return;
  }
  // The rename itself is durable once the directory is flushed; a failure here leaves the new
  // file in place and readable, so it is not reported as a failed write.
  std::filesystem::path directory = std::filesystem::path(m_path).parent_path();
  // A bare name such as "data.bin" has no parent path and lies in the working directory.
  if (directory.empty()) directory = ".";
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void AtomicFile::Discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_temporary.empty()) {
    ::unlinkat(Directory(), m_temporary.c_str(), 0);
    m_temporary.clear();
  }
}

namespace {

bool NameTaken(const std::string& name) {
  struct stat info {};
  // lstat does not follow links, so a dangling link counts as taken.
  return ::lstat(name.c_str(), &info) == 0 || errno != ENOENT;
}

}  // namespace

std::string FreeAsideName(const std::string& path, std::string_view label,
                          std::span<const std::string_view> side_suffixes) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = path + std::string(label) + stamp;
  for (int n = 1;; ++n) {
    // The first try has no number; after that come "-2", "-3" and so on.
    std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
    bool taken = NameTaken(candidate);
    for (std::string_view suffix : side_suffixes) taken = taken || NameTaken(candidate + std::string(suffix));
    if (!taken) return candidate;
  }
}

}  // namespace sandtray
