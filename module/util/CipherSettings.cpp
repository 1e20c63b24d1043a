/*
 * Looks up cipher key texts in the settings and checks their length and characters before handing
 * them out. The getters all go through Read, which throws on a malformed value but returns empty
 * for an absent one. Required turns that empty result into an error, while ScriptKey first tries
 * another key.
 */
#include "module/util/CipherSettings.h"

#include <algorithm>

#include "module/util/CryptoError.h"

namespace sandtray {
namespace {

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr std::size_t kAesKeyLength = 16;
constexpr std::size_t kDesLength = 8;

}  // namespace

std::optional<std::string> CipherSettings::Read(const char* name, std::size_t length, bool missing_warns) const {
  const std::string key = std::string("ciphers.") + name;
  // With missing_warns false, GetString is reached only when Find sees the key, so an absent
  // optional key skips it.
  std::optional<std::string> value =
      missing_warns || m_settings.Find(key) ? m_settings.GetString(key) : std::nullopt;
  if (!value) return std::nullopt;
  if (value->size() != length || !std::all_of(value->begin(), value->end(), IsLetterOrDigit))
    throw CryptoError("settings key '" + key + "' must be " + std::to_string(length) + " ASCII letters or digits");
  return value;
}

std::string CipherSettings::Required(const char* name, std::size_t length) const {
  if (auto value = Read(name, length, true)) return std::move(*value);
  throw CryptoError(std::string("settings key 'ciphers.") + name + "' is not set to a text of " +
                    std::to_string(length) + " ASCII letters or digits");
}

std::string CipherSettings::AesKey() const { return Required("aesKey", kAesKeyLength); }

std::string CipherSettings::DesKey() const { return Required("desKey", kDesLength); }

std::string CipherSettings::DesIV() const { return Required("desIV", kDesLength); }

std::string CipherSettings::ScriptKey() const {
  // "scriptKey" is optional: its absence is no warning, the DES key stands in.
  if (auto value = Read("scriptKey", kDesLength, false)) return std::move(*value);
  // A scriptKey of the wrong form, say 7 letters, has already thrown in Read and does not fall
  // back to desKey.
  if (auto value = Read("desKey", kDesLength, true)) return std::move(*value);
  throw CryptoError("settings key 'ciphers.scriptKey' (or 'ciphers.desKey') is not set");
}

}  // namespace sandtray
