/*
 * Turns the raw engine settings into checked values for the launcher's downloads. The settings are
 * looked up anew at each call, so a bad entry shows up as a ContentSettingsError when its value is
 * asked for, not when the object is made.
 */
#include "module/launch/ContentSettings.h"

#include <limits>

#include "platform/web/WebRequest.h"

namespace sandtray {

std::string ContentSettings::Base(bool release) const {
  const std::string key = std::string("content.") + (release ? kReleaseKey : kTestKey);
  std::optional<std::string> base = m_settings.GetString(key);
  if (!base || base->empty())
    throw ContentSettingsError("settings key '" + key + "' is not set to a non-empty text: the content server cannot be reached");
  if (base->back() != '/') *base += '/';
  return *base;
}

namespace {

// A positive whole number at most `most`, or `fallback` when the key is absent.
std::int64_t ReadLimit(const Settings& settings, const std::string& key, std::int64_t most, std::int64_t fallback) {
  // Only an absent key gives the fallback; a key that is present with 0, -5 or a text throws
  // instead of being replaced silently.
  if (!settings.Find(key)) return fallback;
  const std::optional<std::int64_t> value = settings.GetInt(key);
  if (!value || *value <= 0 || *value > most)
    throw ContentSettingsError("settings key '" + key + "' must be a whole number from 1 to " + std::to_string(most));
  return *value;
}

}  // namespace

std::uint64_t ContentSettings::downloadMaxBytes() const {
  return static_cast<std::uint64_t>(ReadLimit(m_settings, "downloads.maxBytes", std::numeric_limits<std::int64_t>::max(),
                                              static_cast<std::int64_t>(WebRequest::kDefaultMaxBytes)));
}

// The upper bound is the largest int, so the narrowing cast cannot change the value.
int ContentSettings::downloadTimeLimitSeconds() const {
  return static_cast<int>(
      ReadLimit(m_settings, "downloads.timeLimitSeconds", std::numeric_limits<int>::max(), WebRequest::kDefaultTimeout));
}

}  // namespace sandtray
