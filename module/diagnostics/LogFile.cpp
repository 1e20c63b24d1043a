#include "module/diagnostics/LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace sandtray {
namespace {

[[noreturn]] void ThrowSystemError(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

LogFile::~LogFile() {
  if (m_fd >= 0) ::close(m_fd);
}

void LogFile::Open(const std::string& path, bool append) {
  if (m_fd >= 0) throw std::logic_error("LogFile::Open: " + m_path + " is already open");
  // Always at the end, also for a new file, so that a file shortened by someone else is not
  // written past its end with a hole before.
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  if (!append) {
    // Replace rather than truncate: whatever the old name pointed at is left alone.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) ThrowSystemError(errno, "cannot replace " + path);
    flags |= O_EXCL;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) ThrowSystemError(errno, "cannot open " + path);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    int error = errno;
    ::close(fd);
    ThrowSystemError(error, "cannot read the size of " + path);
  }
  m_path = path;
  m_fd = fd;
  m_started_empty = info.st_size == 0;
}

void LogFile::Append(std::string_view bytes) {
  if (m_fd < 0) throw std::logic_error("LogFile::Append: no file is open");
  while (!bytes.empty()) {
    ssize_t written = ::write(m_fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      ThrowSystemError(errno, "cannot write " + m_path);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void LogFile::Close() {
  if (m_fd < 0) return;
  int fd = m_fd;
  m_fd = -1;
  // On Linux the descriptor is gone after close even when it reports EINTR; never retry.
  if (::close(fd) != 0 && errno != EINTR) ThrowSystemError(errno, "cannot close " + m_path);
}

}  // namespace sandtray
