#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/runtime/Settings.h"

namespace sandtray {

// The content settings cannot be used: a base the launcher needs is not set, or a download
// limit is not a positive whole number. The message names the key.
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
// as written, with a "/" added when it does not end in one.
//
// The launcher's downloads are limited by the "downloads" object:
//   {"downloads": {"maxBytes": 1073741824, "timeLimitSeconds": 1800}}
// maxBytes caps the body of one download, timeLimitSeconds the whole of one transfer; each is a
// positive whole number, and a missing one keeps the web layer's default (1 GiB, 30 minutes).
// A value object; any thread.
class ContentSettings {
 public:
  // A view of `settings`; nothing is read until a base is asked for.
  static ContentSettings From(const Settings& settings) { return ContentSettings(settings); }
  // From(Settings::Current()).
  static ContentSettings Current() { return From(Settings::Current()); }

  // The release base (`release`) or the test-bucket base. Throws ContentSettingsError naming
  // the key when it is missing, not a text (Settings logs which) or empty.
  std::string Base(bool release) const;

  // The download limits. Throw ContentSettingsError naming the key when one is present but not
  // a positive whole number in range.
  std::uint64_t downloadMaxBytes() const;
  int downloadTimeLimitSeconds() const;

  static constexpr const char* kReleaseKey = "releaseBase";
  static constexpr const char* kTestKey = "testBase";

 private:
  explicit ContentSettings(Settings settings) : m_settings(std::move(settings)) {}

  Settings m_settings;
};

}  // namespace sandtray
