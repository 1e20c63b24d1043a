#include "platform/web/PackageLocation.h"

#include <cctype>
#include <filesystem>

#include "platform/runtime/Application.h"

namespace sandtray {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

constexpr std::string_view kPrefix = "package://";

}  // namespace

bool PackageLocation::IsPackageUrl(std::string_view url) { return StartsWithNoCase(url, kPrefix); }

bool PackageLocation::Resolve(std::string_view url, std::string& path, std::string& error) {
  if (!IsPackageUrl(url)) {
    error = "Not a package location (expected package://<path>)";
    return false;
  }
  std::string_view relative = url.substr(kPrefix.size());
  if (relative.empty()) {
    error = "Package location has no path";
    return false;
  }
  for (char c : relative) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      error = "Package location contains a control character";
      return false;
    }
    if (c == '\\') {
      error = "Package location contains a backslash (use / between directories)";
      return false;
    }
  }
  if (relative.front() == '/') {
    error = "Package location must be relative to the package directory";
    return false;
  }
  std::filesystem::path normal = std::filesystem::path(std::string(relative)).lexically_normal();
  if (normal.empty() || *normal.begin() == "..") {
    error = "Package location leaves the package directory";
    return false;
  }
  if (normal == ".") {
    error = "Package location names the package directory itself, not a file in it";
    return false;
  }
  const std::string& root = Application::packagePath();
  if (root.empty()) {
    error = "The application has no package directory";
    return false;
  }
  path = (std::filesystem::absolute(root) / normal).string();
  return true;
}

std::string PackageLocation::FileUrl(std::string_view absolute_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  url.reserve(url.size() + absolute_path.size());
  for (char c : absolute_path) {
    auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 0x0f];
    }
  }
  return url;
}

}  // namespace sandtray
