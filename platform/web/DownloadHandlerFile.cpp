#include "platform/web/DownloadHandlerFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace sandtray {
namespace {

namespace fs = std::filesystem;

std::string Errno() { return std::strerror(errno); }

}  // namespace

DownloadHandlerFile::DownloadHandlerFile(std::string path) : m_path(std::move(path)) {}

DownloadHandlerFile::~DownloadHandlerFile() {
  // A request always ends its handler; this only guards a handler dropped mid-way.
  // (The temporary file of the default mode goes with m_file.)
  if (m_fd >= 0) ::close(m_fd);
}

bool DownloadHandlerFile::OnBegin(std::string& error) {
  m_written = 0;
  if (m_path.empty()) {
    error = "DownloadHandlerFile: no file path was given";
    return false;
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

bool DownloadHandlerFile::OnReceiveData(const std::uint8_t* data, std::size_t size, std::string& error) {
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
