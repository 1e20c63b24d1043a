#pragma once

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
// as written, with a "/" added when it does not end in one. A value object; any thread.
class ContentSettings {
 public:
  // Reads the settings document; a missing "content" object or base is reported only when that
  // base is asked for. Throws ContentSettingsError when the document is not a JSON object, when
  // "content" is not an object, or when a base is present but not a non-empty string.
  static ContentSettings Parse(std::string_view settings_json);
  // Parse of the running engine's settings document. Throws ContentSettingsError when no
  // engine runs.
  static ContentSettings Current();

  // The release base (`release`) or the test-bucket base. Throws ContentSettingsError naming
  // the key when it is not set.
  const std::string& Base(bool release) const;

  static constexpr const char* kReleaseKey = "releaseBase";
  static constexpr const char* kTestKey = "testBase";

 private:
  std::optional<std::string> m_release_base;
  std::optional<std::string> m_test_base;
};

}  // namespace sandtray
