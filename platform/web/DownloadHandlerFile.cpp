#include "platform/web/DownloadHandlerFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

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

}  // namespace

DownloadHandlerFile::DownloadHandlerFile(std::string path) : m_path(std::move(path)) {}

DownloadHandlerFile::~DownloadHandlerFile() {
  // A request always ends its handler; this only guards a handler dropped mid-way.
  // (The temporary file of the default mode goes with m_file.)
  if (m_fd >= 0) ::close(m_fd);
}

bool DownloadHandlerFile::OnBegin(std::string& error) {
  m_written = 0;
  m_digest.reset();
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

bool DownloadHandlerFile::OnReceiveData(const std::uint8_t* data, std::size_t size, std::string& error) {
  if (m_digest && EVP_DigestUpdate(m_digest.get(), data, size) != 1) {
    error = "Cannot take the MD5 of the body for '" + m_path + "'";
    return false;
  }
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
    std::uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    bool ok = EVP_DigestFinal_ex(m_digest.get(), digest, &length) == 1;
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
