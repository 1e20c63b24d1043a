#include "module/launch/ContentSettings.h"

#include <limits>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>

#include "platform/runtime/Engine.h"
#include "platform/web/WebRequest.h"

namespace sandtray {
namespace {

std::optional<std::string> ReadBase(const rapidjson::Value& content, const char* key) {
  const auto member = content.FindMember(key);
  if (member == content.MemberEnd()) return std::nullopt;
  if (!member->value.IsString() || member->value.GetStringLength() == 0)
    throw ContentSettingsError(std::string("settings key 'content.") + key + "' must be a non-empty string");
  std::string base(member->value.GetString(), member->value.GetStringLength());
  if (base.back() != '/') base += '/';
  return base;
}

// A positive whole number at most `most`, or `fallback` when the key is absent.
std::uint64_t ReadLimit(const rapidjson::Value& downloads, const char* key, std::uint64_t most, std::uint64_t fallback) {
  const auto member = downloads.FindMember(key);
  if (member == downloads.MemberEnd()) return fallback;
  if (!member->value.IsUint64() || member->value.GetUint64() == 0 || member->value.GetUint64() > most)
    throw ContentSettingsError(std::string("settings key 'downloads.") + key + "' must be a whole number from 1 to " +
                               std::to_string(most));
  return member->value.GetUint64();
}

}  // namespace

ContentSettings::ContentSettings()
    : m_download_max_bytes(WebRequest::kDefaultMaxBytes), m_download_time_limit(WebRequest::kDefaultTimeout) {}

ContentSettings ContentSettings::Parse(std::string_view settings_json) {
  rapidjson::Document document;
  document.Parse(settings_json.data(), settings_json.size());
  if (document.HasParseError())
    throw ContentSettingsError(std::string("the settings document is not valid JSON: ") +
                               rapidjson::GetParseError_En(document.GetParseError()) + " at offset " +
                               std::to_string(document.GetErrorOffset()));
  if (!document.IsObject()) throw ContentSettingsError("the settings document must be a JSON object");
  ContentSettings settings;
  const auto downloads = document.FindMember("downloads");
  if (downloads != document.MemberEnd()) {
    if (!downloads->value.IsObject()) throw ContentSettingsError("settings key 'downloads' must be an object");
    settings.m_download_max_bytes =
        ReadLimit(downloads->value, "maxBytes", std::numeric_limits<std::int64_t>::max(), settings.m_download_max_bytes);
    settings.m_download_time_limit = static_cast<int>(ReadLimit(
        downloads->value, "timeLimitSeconds", std::numeric_limits<int>::max(), settings.m_download_time_limit));
  }
  const auto content = document.FindMember("content");
  if (content == document.MemberEnd()) return settings;
  if (!content->value.IsObject()) throw ContentSettingsError("settings key 'content' must be an object");
  settings.m_release_base = ReadBase(content->value, kReleaseKey);
  settings.m_test_base = ReadBase(content->value, kTestKey);
  return settings;
}

ContentSettings ContentSettings::Current() {
  const Engine* engine = Engine::TryCurrent();
  if (!engine) throw ContentSettingsError("the content settings are read from the engine's settings, and no engine is running");
  return Parse(engine->settings().settings_json);
}

const std::string& ContentSettings::Base(bool release) const {
  const std::optional<std::string>& base = release ? m_release_base : m_test_base;
  if (!base)
    throw ContentSettingsError(std::string("settings key 'content.") + (release ? kReleaseKey : kTestKey) +
                               "' is not set: the content server cannot be reached");
  return *base;
}

}  // namespace sandtray
