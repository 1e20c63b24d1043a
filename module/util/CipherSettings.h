#pragma once

#include <string>

#include "platform/runtime/Settings.h"

namespace sandtray {

// The module's built-in cipher keys, a typed view of the "ciphers" object of the engine's
// settings (Settings):
//   {"ciphers": {"aesKey": "<16 letters or digits>", "desKey": "<8>", "desIV": "<8>",
//                "scriptKey": "<8>"}}
// "scriptKey" may be left out; the script files are then read under the DES key text.
//
// The values are secrets: no message, log line or error text here or in the callers ever holds
// one. A value object; any thread.
class CipherSettings {
 public:
  // A view of `settings`; nothing is read until a key is asked for.
  static CipherSettings From(const Settings& settings) { return CipherSettings(settings); }
  // From(Settings::Current()).
  static CipherSettings Current() { return From(Settings::Current()); }

  // Each throws CryptoError naming the settings key and its form (never the value) when the key
  // is missing, not a text (Settings logs which) or not a text of its form.
  std::string AesKey() const;
  std::string DesKey() const;
  std::string DesIV() const;
  std::string ScriptKey() const;

 private:
  explicit CipherSettings(Settings settings) : m_settings(std::move(settings)) {}
  // ciphers.<name>, checked to be `length` ASCII letters or digits; empty when missing or not a
  // text.
  std::optional<std::string> Read(const char* name, std::size_t length, bool missing_warns) const;
  std::string Required(const char* name, std::size_t length) const;

  Settings m_settings;
};

}  // namespace sandtray
