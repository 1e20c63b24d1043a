#pragma once

#include <stdexcept>
#include <string>

#include "platform/runtime/Settings.h"

namespace sandtray {

// The content settings cannot be used: a base the launcher needs is not set. The message names
// the key.
class ContentSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The base addresses of the content server, a typed view of the "content" object of the
// engine's settings (Settings):
//   {"content": {"releaseBase": "https://res.example.com/master/",
//                "testBase": "https://bucket.cos.example.com/test/"}}
// The launcher's remote scene directory is a base followed by the app version and "/Scene/":
// the release base when AppChannel::IsRelease holds, else the test-bucket base. A base is kept
// as written, with a "/" added when it does not end in one. A value object; any thread.
class ContentSettings {
 public:
  // A view of `settings`; nothing is read until a base is asked for.
  static ContentSettings From(const Settings& settings) { return ContentSettings(settings); }
  // From(Settings::Current()).
  static ContentSettings Current() { return From(Settings::Current()); }

  // The release base (`release`) or the test-bucket base. Throws ContentSettingsError naming
  // the key when it is missing, not a text (Settings logs which) or empty.
  std::string Base(bool release) const;

  static constexpr const char* kReleaseKey = "releaseBase";
  static constexpr const char* kTestKey = "testBase";

 private:
  explicit ContentSettings(Settings settings) : m_settings(std::move(settings)) {}

  Settings m_settings;
};

}  // namespace sandtray
