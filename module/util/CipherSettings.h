#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sandtray {

// The module's built-in cipher keys, read from the "ciphers" object of the settings document:
//   {"ciphers": {"aesKey": "<16 letters or digits>", "desKey": "<8>", "desIV": "<8>",
//                "scriptKey": "<8>"}}
// "scriptKey" may be left out; the script files are then read under the DES key text.
//
// The values are secrets: no message, log line or error text here or in the callers ever holds
// one. A value object; any thread.
class CipherSettings {
 public:
  // Reads the keys of a settings document. A key that is left out is reported only when it is
  // asked for. Throws CryptoError when the document is not a JSON object, when "ciphers" is not
  // an object, or when a key that is present is not a string of its form (the message names the
  // key and the form, never the value).
  static CipherSettings Parse(std::string_view settings_json);
  // Parse of the running engine's settings document. Throws CryptoError when no engine runs.
  static CipherSettings Current();

  // Each throws CryptoError naming the settings key when it is not set.
  const std::string& AesKey() const;
  const std::string& DesKey() const;
  const std::string& DesIV() const;
  const std::string& ScriptKey() const;

 private:
  static const std::string& Required(const std::optional<std::string>& value, const char* name);

  std::optional<std::string> m_aes_key;
  std::optional<std::string> m_des_key;
  std::optional<std::string> m_des_iv;
  std::optional<std::string> m_script_key;
};

}  // namespace sandtray
