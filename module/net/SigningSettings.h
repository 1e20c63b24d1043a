#pragma once

#include <stdexcept>
#include <string>

#include "platform/runtime/Settings.h"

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

// The module's signing secret, a typed view of the "signing" object of the engine's settings
// (Settings):
//   {"signing": {"secret": "<64 printable ASCII characters>"}}
// The secret is appended to every signature input and must match the API server's; it is never
// logged and never put into an error text. A value object; any thread.
class SigningSettings {
 public:
  static constexpr std::size_t kSecretLength = 64;

  // A view of `settings`; nothing is read until the secret is asked for.
  static SigningSettings From(const Settings& settings) { return SigningSettings(settings); }
  // From(Settings::Current()).
  static SigningSettings Current() { return From(Settings::Current()); }

  // Throws SigningSecretError when "signing.secret" is missing, not a text (Settings logs
  // which) or not 64 printable ASCII characters (0x20 to 0x7E).
  std::string Secret() const;

 private:
  explicit SigningSettings(Settings settings) : m_settings(std::move(settings)) {}

  Settings m_settings;
};

}  // namespace sandtray
