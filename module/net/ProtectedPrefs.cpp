#include "module/net/ProtectedPrefs.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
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
#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Encoding.h"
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

std::string Errno() { return std::strerror(errno); }

// Damaged: a regular file that cannot be a key (empty, or of another size). It is set aside and a
// new key is made, as a damaged store is; a key file that cannot be read for other reasons
// (permissions, a directory or a link in its place) is left alone and reported.
enum class KeyRead { Found, Missing, Damaged, Failed };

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
    const bool damaged = S_ISREG(info.st_mode);
    ::close(fd);
    error = "the key file '" + path + "' is not a regular file of " + std::to_string(kKeySize) + " bytes";
    if (damaged) error += " (it holds " + std::to_string(info.st_size) + ")";
    return damaged ? KeyRead::Damaged : KeyRead::Failed;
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

// Moves a damaged key file aside, byte for byte, and logs it. False when it is still in the way.
bool SetAside(const std::string& path, const std::string& why, std::string& error) {
  const std::string aside = FreeAsideName(path, ".damaged-");
  if (::rename(path.c_str(), aside.c_str()) != 0) {
    if (errno == ENOENT) return true;  // another process moved it first
    error = why + "; it could not be set aside to '" + aside + "': " + Errno();
    return false;
  }
  Debug::LogWarning("ProtectedPrefs: " + why + "; it was set aside to '" + aside +
                    "' and a new key is used: values stored with the old key read as empty");
  return true;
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
  if (RAND_bytes(key.bytes.data(), static_cast<int>(key.bytes.size())) != 1) {
    error = "no random bytes for a new key: " + CryptoLibrary::TakeError("RAND_bytes failed");
    return false;
  }
  AtomicFile file;
  bool existed = false;
  // The mode asked for at creation is narrowed by the umask only; fchmod makes it exact.
  const bool made = file.Open(path, AtomicFile::Options{.durable = true, .mode = 0600}) &&
                    ::fchmod(file.descriptor(), 0600) == 0 && file.Write(key.bytes) && file.CommitIfAbsent(existed);
  if (made) return true;
  if (existed) {
    if (ReadKeyFile(path, key, error) == KeyRead::Found) return true;
    if (error.empty()) error = "the key file '" + path + "' vanished while it was being made";
    return false;
  }
  error = file.error().empty() ? "cannot create the key file '" + path + "': " + Errno() : file.error();
  return false;
}

// The key of this installation; made when `create` and there is none yet. A damaged key file is
// set aside: reading then finds no key, storing makes a new one.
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
    case KeyRead::Damaged:
      if (!SetAside(path, error, error)) return false;
      if (!create) {
        error = "the key file '" + path + "' was damaged and has been set aside";
        return false;
      }
      error.clear();
      break;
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

bool Encrypt(const CipherKey& key, const std::string& associated, const std::string& plain,
             std::vector<std::uint8_t>& sealed, std::string& error) {
  sealed.assign(kNonceSize + plain.size() + kTagSize, 0);
  std::uint8_t* nonce = sealed.data();
  std::uint8_t* body = nonce + kNonceSize;
  if (RAND_bytes(nonce, static_cast<int>(kNonceSize)) != 1) {
    error = "no random bytes for a nonce: " + CryptoLibrary::TakeError("RAND_bytes failed");
    return false;
  }
  Encoding::CipherContext context = Encoding::NewCipherContext();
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
  Encoding::CipherContext context = Encoding::NewCipherContext();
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
  PlayerPrefs::SetString(key, kPrefix + Encoding::Base64Encode(sealed));
  return true;
}

std::string ProtectedPrefs::GetString(const std::string& key, const std::string& defaultValue) {
  if (!PlayerPrefs::HasKey(key)) return defaultValue;
  const std::string stored = PlayerPrefs::GetString(key, defaultValue);
  if (!IsProtected(stored)) return stored;
  const auto decoded = Encoding::Base64Decode(std::string_view(stored).substr(std::strlen(kPrefix)));
  if (!decoded || decoded->empty()) {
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
  if (!Decrypt(cipher_key, AssociatedData(key), *decoded, plain)) {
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
