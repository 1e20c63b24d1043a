#include "module/net/ProtectedPrefs.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "module/util/CryptoLibrary.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/PlayerPrefs.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
constexpr std::string_view kAssociatedPrefix = "sandtray.ProtectedPrefs:";

// Holds the cipher key and wipes it when it goes.
struct CipherKey {
  std::array<std::uint8_t, kKeySize> bytes{};
  ~CipherKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

std::string Errno() { return std::strerror(errno); }

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

enum class KeyRead { Found, Missing, Failed };

// Reads the key file without following a symbolic link at its name.
KeyRead ReadKeyFile(const std::string& path, CipherKey& key, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) return KeyRead::Missing;
    error = "cannot open the key file '" + path + "': " + Errno();
    return KeyRead::Failed;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(kKeySize)) {
    ::close(fd);
    error = "the key file '" + path + "' is not a regular file of " + std::to_string(kKeySize) + " bytes";
    return KeyRead::Failed;
  }
  std::size_t got = 0;
  while (got < kKeySize) {
    const ssize_t n = ::read(fd, key.bytes.data() + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (got != kKeySize) {
    error = "cannot read the key file '" + path + "'";
    return KeyRead::Failed;
  }
  return KeyRead::Found;
}

// Makes a new key file. The key is written whole to a private temporary file that is then
// linked under the final name, which fails when another process got there first: that one's
// key is then read and used.
bool CreateKeyFile(const std::string& path, CipherKey& key, std::string& error) {
  std::error_code ec;
  const fs::path target(path);
  fs::create_directories(target.parent_path(), ec);
  if (ec) {
    error = "cannot create the directory of the key file '" + path + "': " + ec.message();
    return false;
  }
  std::array<std::uint8_t, 6> suffix{};
  if (RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) != 1 ||
      RAND_bytes(suffix.data(), static_cast<int>(suffix.size())) != 1) {
    error = "no random bytes for a new key: " + CryptoLibrary::TakeError("RAND_bytes failed");
    return false;
  }
  std::string temporary = path + ".";
  static constexpr char kHex[] = "0123456789abcdef";
  for (std::uint8_t b : suffix) {
    temporary += kHex[b >> 4];
    temporary += kHex[b & 15];
  }
  temporary += ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = "cannot create the key file '" + path + "': " + Errno();
    return false;
  }
  // The mode asked for at creation is narrowed by the umask only; make it exact.
  const bool written = ::fchmod(fd, 0600) == 0 && WriteAll(fd, key.bytes.data(), key.bytes.size()) && ::fsync(fd) == 0;
  const std::string write_error = written ? std::string() : Errno();
  ::close(fd);
  if (!written) {
    ::unlink(temporary.c_str());
    error = "cannot write the key file '" + path + "': " + write_error;
    return false;
  }
  const int linked = ::link(temporary.c_str(), path.c_str());
  const int link_errno = errno;
  ::unlink(temporary.c_str());
  if (linked != 0) {
    if (link_errno == EEXIST) {
      if (ReadKeyFile(path, key, error) == KeyRead::Found) return true;
      if (error.empty()) error = "the key file '" + path + "' vanished while it was being made";
      return false;
    }
    error = "cannot put the key file in place at '" + path + "': " + std::strerror(link_errno);
    return false;
  }
  return true;
}

// The key of this installation; made when `create` and there is none yet.
bool ObtainKey(bool create, CipherKey& key, std::string& error) {
  const std::string path = ProtectedPrefs::KeyFilePath();
  if (path.empty()) {
    error = "no persistent data directory holds the key file (no engine is running)";
    return false;
  }
  switch (ReadKeyFile(path, key, error)) {
    case KeyRead::Found:
      return true;
    case KeyRead::Failed:
      return false;
    case KeyRead::Missing:
      break;
  }
  if (!create) {
    error = "the key file '" + path + "' is missing";
    return false;
  }
  return CreateKeyFile(path, key, error);
}

std::string AssociatedData(const std::string& key) { return std::string(kAssociatedPrefix) + key; }

std::string Base64Encode(const std::vector<std::uint8_t>& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(length));
  return out;
}

bool Base64Decode(std::string_view text, std::vector<std::uint8_t>& out) {
  if (text.empty() || text.size() % 4 != 0) return false;
  out.assign(text.size() / 4 * 3, 0);
  const int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
  if (length < 0) return false;
  std::size_t padding = 0;
  if (text.back() == '=') ++padding;
  if (text.size() >= 2 && text[text.size() - 2] == '=') ++padding;
  out.resize(static_cast<std::size_t>(length) - padding);
  return true;
}

bool Encrypt(const CipherKey& key, const std::string& associated, const std::string& plain,
             std::vector<std::uint8_t>& sealed, std::string& error) {
  sealed.assign(kNonceSize + plain.size() + kTagSize, 0);
  std::uint8_t* nonce = sealed.data();
  std::uint8_t* body = nonce + kNonceSize;
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
    error = "no random bytes for a nonce: " + CryptoLibrary::TakeError("RAND_bytes failed");
    return false;
  }
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  const bool ok =
      context && EVP_EncryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.bytes.data(), nonce, nullptr) == 1 &&
      EVP_EncryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(associated.data()),
                        static_cast<int>(associated.size())) == 1 &&
      EVP_EncryptUpdate(context.get(), body, &length, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(context.get(), body + length, &final_length) == 1 &&
      static_cast<std::size_t>(length + final_length) == plain.size() &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, static_cast<int>(kTagSize), body + plain.size()) == 1;
  if (!ok) {
    OPENSSL_cleanse(sealed.data(), sealed.size());
    error = "cannot encrypt: " + CryptoLibrary::TakeError("AES-256-GCM failed");
    return false;
  }
  return true;
}

// False when the value is not authentic under `key` (or the cipher fails).
bool Decrypt(const CipherKey& key, const std::string& associated, const std::vector<std::uint8_t>& sealed,
             std::string& plain) {
  if (sealed.size() < kNonceSize + kTagSize) return false;
  const std::uint8_t* nonce = sealed.data();
  const std::uint8_t* body = nonce + kNonceSize;
  const std::size_t body_size = sealed.size() - kNonceSize - kTagSize;
  std::vector<std::uint8_t> tag(body + body_size, body + body_size + kTagSize);
  plain.assign(body_size, '\0');
  CipherContext context(EVP_CIPHER_CTX_new());
  int length = 0;
  int final_length = 0;
  const bool ok =
      context && EVP_DecryptInit_ex2(context.get(), EVP_aes_256_gcm(), key.bytes.data(), nonce, nullptr) == 1 &&
      EVP_DecryptUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(associated.data()),
                        static_cast<int>(associated.size())) == 1 &&
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, body,
                        static_cast<int>(body_size)) == 1 &&
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1 &&
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + length, &final_length) == 1;
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    plain.clear();
    CryptoLibrary::TakeError("");
    return false;
  }
  return true;
}

}  // namespace

bool ProtectedPrefs::SetString(const std::string& key, const std::string& value) {
  CipherKey cipher_key;
  std::string error;
  std::vector<std::uint8_t> sealed;
  if (!ObtainKey(true, cipher_key, error) || !Encrypt(cipher_key, AssociatedData(key), value, sealed, error)) {
    Debug::LogError("ProtectedPrefs: cannot store '" + key + "': " + error);
    return false;
  }
  PlayerPrefs::SetString(key, kPrefix + Base64Encode(sealed));
  return true;
}

std::string ProtectedPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  if (!PlayerPrefs::HasKey(key)) return defaultValue;
  const std::string stored = PlayerPrefs::GetString(key, defaultValue);
  if (!IsProtected(stored)) return stored;
  std::vector<std::uint8_t> sealed;
  if (!Base64Decode(std::string_view(stored).substr(std::strlen(kPrefix)), sealed)) {
    Debug::LogError("ProtectedPrefs: the stored value of '" + key + "' is damaged (not Base64); it reads as empty");
    return defaultValue;
  }
  CipherKey cipher_key;
  std::string error;
  if (!ObtainKey(false, cipher_key, error)) {
    Debug::LogError("ProtectedPrefs: cannot read '" + key + "': " + error + "; it reads as empty");
    return defaultValue;
  }
  std::string plain;
  if (!Decrypt(cipher_key, AssociatedData(key), sealed, plain)) {
    Debug::LogError("ProtectedPrefs: the stored value of '" + key +
                    "' does not decrypt with this installation's key (damaged, or made with another key); it reads as empty");
    return defaultValue;
  }
  return plain;
}

bool ProtectedPrefs::IsProtected(std::string_view stored) { return stored.starts_with(kPrefix); }

std::string ProtectedPrefs::KeyFilePath() {
  if (Engine::TryCurrent() == nullptr) return {};
  const std::string& directory = Application::persistentDataPath();
  if (directory.empty()) return {};
  return (fs::path(directory) / kKeyFileName).string();
}

}  // namespace sandtray
