#pragma once

#include <optional>
#include <string>

namespace sandtray {

// The build's channel constants. All read-only except AppRole. Main thread only.
class AppChannel {
 public:
  // The application version from the engine's settings. Needs a running engine.
  static const std::string& Release();

  // The release resource server is used instead of the test bucket.
  static constexpr bool IsRelease = true;
  // Built into the host app: the host parameters come from the key-value store entry
  // "parametersMap" instead of the built-in text "lumo", and the launcher hides its test buttons.
  static constexpr bool IsLumo = true;
  // Names the remote directory of scene bundles.
  static inline const std::string AppVersion = "1.8.1";
  static inline const std::string Platform = "Android";
  static inline const std::string AssetBundleFolder = "Android";

  // The user's role in the host app; unset until the launcher copies it from the host parameters.
  static inline std::optional<std::string> AppRole;
};

}  // namespace sandtray
