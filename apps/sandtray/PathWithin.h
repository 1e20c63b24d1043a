#pragma once

#include <filesystem>

namespace sandtray {

// True when `path` is `root` or lies under it, compared part by part on the paths as given (so
// "/srv/a" is not under "/srv/ab"). Both should be canonical, or at least normalised, for the
// answer to mean anything about the file system.
inline bool IsPathWithin(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) break;  // a trailing separator
    if (p == path.end() || *r != *p) return false;
  }
  return true;
}

}  // namespace sandtray
