/*
 * Turns package URLs into absolute file paths, and absolute paths into file URLs. Resolve works on
 * the text alone: it rejects unsuitable paths, normalizes the rest and joins the result to the
 * package root, without checking that the file exists.
 */
#include "platform/web/PackageLocation.h"

#include <filesystem>
#include <stdexcept>

#include <curl/curl.h>

#include "platform/runtime/Application.h"

namespace sandtray {
namespace {

constexpr std::string_view kPrefix = "package://";

}  // namespace

bool PackageLocation::IsPackageUrl(std::string_view url) {
  // The size test comes first because a string_view need not be null-terminated.
  return url.size() >= kPrefix.size() && curl_strnequal(url.data(), kPrefix.data(), kPrefix.size());
}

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
  // Normalizing a relative path leaves any ".." it cannot cancel at the front, so testing the
  // first element is enough: "a/../b" becomes "b", while "a/../../b" becomes "../b" and is
  // refused.
  std::filesystem::path normal = std::filesystem::path(std::string(relative)).lexically_normal();
  if (normal.empty() || *normal.begin() == "..") {
    error = "Package location leaves the package directory";
    return false;
  }
  // For example, "a/.." cancels out to ".".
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
  CURLU* url = curl_url();
  char* text = nullptr;
  CURLUcode code = url ? curl_url_set(url, CURLUPART_SCHEME, "file", 0) : CURLUE_OUT_OF_MEMORY;
  // Each step runs only if the previous one succeeded, so code keeps the first failure for the
  // exception below.
  if (code == CURLUE_OK) code = curl_url_set(url, CURLUPART_PATH, std::string(absolute_path).c_str(), CURLU_URLENCODE);
  if (code == CURLUE_OK) code = curl_url_get(url, CURLUPART_URL, &text, 0);
  std::string out = code == CURLUE_OK ? std::string(text) : std::string();
  curl_free(text);
  curl_url_cleanup(url);
  if (code != CURLUE_OK)
    throw std::invalid_argument("PackageLocation::FileUrl: cannot make a file URL of the path: " +
                                std::string(curl_url_strerror(code)));
  return out;
}

}  // namespace sandtray
