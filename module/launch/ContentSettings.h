#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sandtray {

// The content settings cannot be read: the document or one of its keys is malformed. The
// message names the key and what was wrong.
class ContentSettingsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The base addresses of the content server, read from the "content" object of the settings
// document:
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
  // Reads the settings document; a missing "content" object or base is reported only when that
  // base is asked for. Throws ContentSettingsError when the document is not a JSON object, when
  // "content" or "downloads" is not an object, when a base is present but not a non-empty
  // string, or when a download limit is present but not a positive whole number.
  static ContentSettings Parse(std::string_view settings_json);
  // Parse of the running engine's settings document. Throws ContentSettingsError when no
  // engine runs.
  static ContentSettings Current();

  // The release base (`release`) or the test-bucket base. Throws ContentSettingsError naming
  // the key when it is not set.
  const std::string& Base(bool release) const;

  std::uint64_t downloadMaxBytes() const { return m_download_max_bytes; }
  int downloadTimeLimitSeconds() const { return m_download_time_limit; }

  static constexpr const char* kReleaseKey = "releaseBase";
  static constexpr const char* kTestKey = "testBase";

 private:
  ContentSettings();
  std::optional<std::string> m_release_base;
  std::optional<std::string> m_test_base;
  std::uint64_t m_download_max_bytes;
  int m_download_time_limit;
};

}  // namespace sandtray
