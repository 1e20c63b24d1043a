#include "module/resources/BundleNaming.h"

#include "module/util/HashUtil.h"

namespace sandtray {

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string BundleFullName(std::string_view assetPath) {
  // HashUtil gives upper-case digits (the cache file names); bundle names are lower-case.
  std::string name = ToLowerAscii(HashUtil::Get(std::string_view(ToLowerAscii(assetPath))));
  name += ".ab";
  return name;
}

bool IsPlainBundleFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
  // A drive letter ("C:x") would make a path absolute on some systems; no bundle name has one.
  if (name.find(':') != std::string_view::npos) return false;
  return name.find("..") == std::string_view::npos;
}

}  // namespace sandtray
