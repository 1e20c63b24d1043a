#include "module/util/ExtendTexture2D.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "platform/assets/Texture2D.h"
#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

constexpr int kDefaultJpgQuality = 75;

std::string AsString(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The encoded bytes, or "" (with an error) for a missing texture; the encoders log their own
// failures.
std::string Jpg(const char* operation, const Texture2D* texture, int quality) {
  if (texture == nullptr) {
    Debug::LogError(std::string("ExtendTexture2D.") + operation + ": no texture");
    return {};
  }
  return AsString(texture->EncodeToJPG(quality));
}

std::string Png(const char* operation, const Texture2D* texture) {
  if (texture == nullptr) {
    Debug::LogError(std::string("ExtendTexture2D.") + operation + ": no texture");
    return {};
  }
  return AsString(texture->EncodeToPNG());
}

std::string ErrnoText() { return std::strerror(errno); }

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
std::string Base64(const std::string& bytes) {
  // EVP_EncodeBlock takes an int length: encode in slices of whole 3-byte groups, straight into
  // the result (it writes a terminating NUL after each slice, hence the extra byte).
  constexpr std::size_t kSlice = 3 * (1 << 20);
  const std::size_t total = (bytes.size() + 2) / 3 * 4;
  std::string out(total + 1, '\0');
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
    const std::size_t n = std::min(kSlice, bytes.size() - at);
    written += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + written),
                                                        reinterpret_cast<const unsigned char*>(bytes.data() + at),
                                                        static_cast<int>(n)));
  }
  out.resize(written);
  return out;
}

}  // namespace

std::string ExtendTexture2D::EncodeToJPGBase64(const Texture2D* texture) {
  return EncodeToJPGBase64(texture, kDefaultJpgQuality);
}

std::string ExtendTexture2D::EncodeToJPGBase64(const Texture2D* texture, int quality) {
  return Base64(Jpg("EncodeToJPGBase64", texture, quality));
}

std::string ExtendTexture2D::EncodeToPNGBase64(const Texture2D* texture) {
  return Base64(Png("EncodeToPNGBase64", texture));
}

std::unique_ptr<std::istream> ExtendTexture2D::EncodeToJPGStream(const Texture2D* texture, int quality) {
  return std::make_unique<std::istringstream>(Jpg("EncodeToJPGStream", texture, quality));
}

std::unique_ptr<std::istream> ExtendTexture2D::EncodeToPNGStream(const Texture2D* texture) {
  return std::make_unique<std::istringstream>(Png("EncodeToPNGStream", texture));
}

bool ExtendTexture2D::SaveToJPG(const Texture2D* texture, const std::string& path) {
  std::string bytes = Jpg("SaveToJPG", texture, kDefaultJpgQuality);
  return !bytes.empty() && WriteReplacing("SaveToJPG", bytes, path);
}

bool ExtendTexture2D::SaveToPNG(const Texture2D* texture, const std::string& path) {
  std::string bytes = Png("SaveToPNG", texture);
  return !bytes.empty() && WriteReplacing("SaveToPNG", bytes, path);
}

bool ExtendTexture2D::WriteReplacing(const char* operation, const std::string& bytes, const std::string& path) {
  auto fail = [&](const std::string& what) {
    Debug::LogError(std::string("ExtendTexture2D.") + operation + ": cannot write " + path + ": " + what);
    return false;
  };
  if (path.empty()) return fail("no path");
  const std::filesystem::path target(path);
  if (!target.has_filename()) return fail("the path names a directory");
  // A new file beside the target; O_EXCL so that two writers never share one.
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = (target.parent_path() / ("." + target.filename().string() + ".tmp" + std::to_string(getpid()) + "-" +
                                    std::to_string(attempt)))
               .string();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return fail(ErrnoText());
  }
  if (fd < 0) return fail("no free temporary name");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string reason = ErrnoText();
      ::close(fd);
      ::unlink(temp.c_str());
      return fail(reason);
    }
    done += static_cast<std::size_t>(n);
  }
  std::string reason = ::fsync(fd) == 0 ? std::string() : ErrnoText();
  if (::close(fd) != 0 && reason.empty()) reason = ErrnoText();
  if (!reason.empty()) {
    ::unlink(temp.c_str());
    return fail(reason);
  }
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    reason = ErrnoText();
    ::unlink(temp.c_str());
    return fail(reason);
  }
  return true;
}

}  // namespace sandtray
