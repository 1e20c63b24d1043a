#pragma once

#include <string>
#include <string_view>

namespace sandtray {

// Values of the engine's key-value store (PlayerPrefs) that are kept encrypted at rest, for
// texts that carry secrets (the host's parameter text holds the app secret).
//
// A protected value is stored under its key as the text "ppv1:" followed by the standard Base64
// (with padding) of a 12-byte nonce, the AES-256-GCM cipher text and the 16-byte tag. Every
// SetString draws a fresh random nonce; the key's name is authenticated with the value, so a
// value copied under another key does not decrypt.
//
// The cipher key belongs to the installation: 32 random bytes (OpenSSL's RAND_bytes) in the file
// kKeyFileName of Application::persistentDataPath(), a file of its own beside the store, created
// with mode 0600 by the first SetString that needs it. Two processes creating it at once agree
// on one key (the file appears whole, under its name, exactly once). The key never leaves this
// class and is never logged.
//
// A key file that cannot be a key (a regular file of another size than 32 bytes, such as an
// empty one) is treated as a damaged store is: it is set aside, byte for byte, as
// "playerprefs.key.damaged-<UTC time>", with a warning, and the next SetString makes a new key.
// Values stored under the old key then read as `defaultValue`, as values of another
// installation do.
//
// Failures never throw; they are logged with Debug::LogError naming the key (never the value):
// - SetString that cannot make or read the cipher key, or cannot encrypt, stores nothing and
//   returns false, so the previous value stays;
// - GetString of a protected value that does not decrypt (no key file, another installation's
//   key, a damaged key file, set aside as above, or a damaged value) returns `defaultValue`.
// A value that is not in the protected form (stored before protection, or by other code) is
// returned as it is.
//
// Needs a running engine for the key file's directory; main thread only, as the engine's
// settings are.
class ProtectedPrefs {
 public:
  static constexpr const char* kKeyFileName = "playerprefs.key";
  static constexpr const char* kPrefix = "ppv1:";

  static bool SetString(const std::string& key, const std::string& value);
  static std::string GetString(const std::string& key, const std::string& defaultValue = "");

  // Whether `stored` (a raw store value) is in the protected form.
  static bool IsProtected(std::string_view stored);
  // The key file of the running engine's installation; empty without an engine.
  static std::string KeyFilePath();
};

}  // namespace sandtray
