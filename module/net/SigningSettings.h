#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sandtray {

// A signed query that cannot be made: the signing secret is missing or malformed, the
// parameter map already holds a key that signing adds, or no random bytes are available for a
// nonce. The message names what was wrong; it never holds the secret or the signing input.
class SigningError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The signing secret cannot be read from the settings.
class SigningSecretError : public SigningError {
 public:
  using SigningError::SigningError;
};

// The module's signing secret, read from the "signing" object of the settings document:
//   {"signing": {"secret": "<64 printable ASCII characters>"}}
// The secret is appended to every signature input and must match the API server's; it is never
// logged and never put into an error text. A value object; any thread.
class SigningSettings {
 public:
  static constexpr std::size_t kSecretLength = 64;

  // Reads the settings document. A missing "signing" object or "secret" is reported only when
  // the secret is asked for. Throws SigningSecretError when the document is not a JSON object,
  // when "signing" is not an object, or when "secret" is present but not a string of 64
  // printable ASCII characters (0x20 to 0x7E).
  static SigningSettings Parse(std::string_view settings_json);
  // Parse of the running engine's settings document. Throws SigningSecretError when no engine
  // runs.
  static SigningSettings Current();

  // Throws SigningSecretError when the settings hold no secret.
  const std::string& Secret() const;

 private:
  std::optional<std::string> m_secret;
};

}  // namespace sandtray
