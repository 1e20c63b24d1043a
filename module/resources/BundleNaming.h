#pragma once

#include <string>
#include <string_view>

namespace sandtray {

// The full name of the bundle that holds the asset at `assetPath`: the lower-case hex SHA-1 of
// the UTF-8 bytes of the path lower-cased (ASCII letters), then ".ab" (40 hex digits + ".ab").
// "Art/UI/Icon.png" and "ART/ui/icon.PNG" give the same name.
std::string BundleFullName(std::string_view assetPath);

// True when `name`, read from a dependency file, may be used as a file name within a directory:
// not empty, no "/", "\\", ":" or NUL, and no ".." anywhere in it. Everything
// else (absolute paths and paths that climb out included) is refused.
bool IsPlainBundleFileName(std::string_view name);

// ASCII lower-casing, as the dependency files' short names and the naming rule use it.
std::string ToLowerAscii(std::string_view text);

}  // namespace sandtray
