#include "module/launch/ContentSettings.h"

namespace sandtray {

std::string ContentSettings::Base(bool release) const {
  const std::string key = std::string("content.") + (release ? kReleaseKey : kTestKey);
  std::optional<std::string> base = m_settings.GetString(key);
  if (!base || base->empty())
    throw ContentSettingsError("settings key '" + key + "' is not set to a non-empty text: the content server cannot be reached");
  if (base->back() != '/') *base += '/';
  return *base;
}

}  // namespace sandtray
