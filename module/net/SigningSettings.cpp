#include "module/net/SigningSettings.h"

#include <algorithm>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "platform/runtime/Engine.h"

namespace sandtray {
namespace {

bool IsPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

SigningSettings SigningSettings::Parse(std::string_view settings_json) {
  rapidjson::Document document;
  document.Parse(settings_json.data(), settings_json.size());
  if (document.HasParseError())
    throw SigningSecretError(std::string("the settings document is not valid JSON: ") +
                             rapidjson::GetParseError_En(document.GetParseError()) + " at offset " +
                             std::to_string(document.GetErrorOffset()));
  if (!document.IsObject()) throw SigningSecretError("the settings document must be a JSON object");
  SigningSettings settings;
  const auto signing = document.FindMember("signing");
  if (signing == document.MemberEnd()) return settings;
  if (!signing->value.IsObject()) throw SigningSecretError("settings key 'signing' must be an object");
  const auto secret = signing->value.FindMember("secret");
  if (secret == signing->value.MemberEnd()) return settings;
  const std::string form = std::to_string(kSecretLength) + " printable ASCII characters";
  if (!secret->value.IsString()) throw SigningSecretError("settings key 'signing.secret' must be a string of " + form);
  std::string value(secret->value.GetString(), secret->value.GetStringLength());
  if (value.size() != kSecretLength || !std::all_of(value.begin(), value.end(), IsPrintableAscii))
    throw SigningSecretError("settings key 'signing.secret' must be " + form);
  settings.m_secret = std::move(value);
  return settings;
}

SigningSettings SigningSettings::Current() {
  const Engine* engine = Engine::TryCurrent();
  if (!engine) throw SigningSecretError("the signing secret is read from the engine's settings, and no engine is running");
  return Parse(engine->settings().settings_json);
}

const std::string& SigningSettings::Secret() const {
  if (!m_secret) throw SigningSecretError("settings key 'signing.secret' is not set: requests cannot be signed");
  return *m_secret;
}

}  // namespace sandtray
