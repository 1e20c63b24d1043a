#include "module/util/CipherSettings.h"

#include <algorithm>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "module/util/CryptoError.h"
#include "platform/runtime/Engine.h"

namespace sandtray {
namespace {

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads ciphers.<name> into `out` when present. The value must be a string of exactly `length`
// ASCII letters and digits.
void ReadKey(const rapidjson::Value& ciphers, const char* name, std::size_t length, std::optional<std::string>& out) {
  const auto member = ciphers.FindMember(name);
  if (member == ciphers.MemberEnd()) return;
  const std::string form = std::to_string(length) + " ASCII letters or digits";
  if (!member->value.IsString())
    throw CryptoError(std::string("settings key 'ciphers.") + name + "' must be a string of " + form);
  std::string value(member->value.GetString(), member->value.GetStringLength());
  if (value.size() != length || !std::all_of(value.begin(), value.end(), IsLetterOrDigit))
    throw CryptoError(std::string("settings key 'ciphers.") + name + "' must be " + form);
  out = std::move(value);
}

}  // namespace

CipherSettings CipherSettings::Parse(std::string_view settings_json) {
  rapidjson::Document document;
  document.Parse(settings_json.data(), settings_json.size());
  if (document.HasParseError())
    throw CryptoError(std::string("the settings document is not valid JSON: ") +
                      rapidjson::GetParseError_En(document.GetParseError()) + " at offset " +
                      std::to_string(document.GetErrorOffset()));
  if (!document.IsObject()) throw CryptoError("the settings document must be a JSON object");
  CipherSettings settings;
  const auto ciphers = document.FindMember("ciphers");
  if (ciphers == document.MemberEnd()) return settings;
  if (!ciphers->value.IsObject()) throw CryptoError("settings key 'ciphers' must be an object");
  ReadKey(ciphers->value, "aesKey", 16, settings.m_aes_key);
  ReadKey(ciphers->value, "desKey", 8, settings.m_des_key);
  ReadKey(ciphers->value, "desIV", 8, settings.m_des_iv);
  ReadKey(ciphers->value, "scriptKey", 8, settings.m_script_key);
  return settings;
}

CipherSettings CipherSettings::Current() {
  const Engine* engine = Engine::TryCurrent();
  if (!engine) throw CryptoError("the cipher keys are read from the engine's settings, and no engine is running");
  return Parse(engine->settings().settings_json);
}

const std::string& CipherSettings::AesKey() const { return Required(m_aes_key, "aesKey"); }

const std::string& CipherSettings::DesKey() const { return Required(m_des_key, "desKey"); }

const std::string& CipherSettings::DesIV() const { return Required(m_des_iv, "desIV"); }

const std::string& CipherSettings::ScriptKey() const {
  if (m_script_key) return *m_script_key;
  if (m_des_key) return *m_des_key;
  throw CryptoError("settings key 'ciphers.scriptKey' (or 'ciphers.desKey') is not set");
}

const std::string& CipherSettings::Required(const std::optional<std::string>& value, const char* name) {
  if (!value) throw CryptoError(std::string("settings key 'ciphers.") + name + "' is not set");
  return *value;
}

}  // namespace sandtray
