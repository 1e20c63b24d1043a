#pragma once

#include <string>
#include <string_view>

namespace sandtray {

// Locations inside the read-only application package (Application::packagePath()).
//
// The form is "package://" followed by a path relative to the package directory, for example
// "package://Scenes/LoadingScene.scene". The path is taken literally: no percent-decoding, no
// query or fragment, "/" separates directories. A path that is empty, absolute, contains a
// backslash or a control character, or that leaves the package once "." and ".." are applied,
// is refused. The scheme is matched without regard to case. A plain file:// URL that points into
// the package directory needs no translation and is read like any other local file.
class PackageLocation {
 public:
  static constexpr std::string_view kScheme = "package";

  static bool IsPackageUrl(std::string_view url);

  // The file in the package directory that `url` names. False, with `error` saying what was
  // wrong, when the URL is not a package URL or its path is refused (see above).
  // Main thread (reads the running engine's package path).
  static bool Resolve(std::string_view url, std::string& path, std::string& error);

  // A file:// URL for an absolute path, built by curl's URL API: every byte outside the
  // unreserved set and "/" percent-encoded, so that spaces, "%", "?" and "#" in file names
  // survive. Throws std::invalid_argument when curl refuses the path.
  static std::string FileUrl(std::string_view absolute_path);
};

}  // namespace sandtray
