/*
 * Builds the names under which versioned scene bundles are stored and decides which version texts
 * may become part of them. ReadVersion trims and checks a text, and what it returns is fit to hand
 * to BundleFile; Directory and BundleFile join their arguments without checking them. The messages
 * ReadVersion writes pass the text through Escaped, so control bytes stay out of them. No state is
 * kept between calls.
 */
#include "module/launch/SceneLayout.h"

#include <algorithm>

#include <fmt/format.h>

namespace sandtray {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Plain range tests do not depend on the locale, and a byte of 0x80 or above fails them whether
// char is signed or not.
bool IsVersionCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
         c == '_';
}

}  // namespace

std::string SceneLayout::Directory(std::string_view base, std::string_view app_version) {
  std::string directory(base);
  // With version "1.2", the bases "data" and "data/" both give "data/1.2/Scene/", while an empty
  // base gives the relative "1.2/Scene/" and not a path from the root.
  if (!directory.empty() && directory.back() != '/') directory += '/';
  directory += app_version;
  directory += "/Scene/";
  return directory;
}

std::string SceneLayout::BundleFile(std::string_view bundle, std::string_view version) {
  std::string name(bundle);
  name += '_';
  name += version;
  return name;
}

std::optional<std::string> SceneLayout::ReadVersion(std::string_view text, std::string& why) {
  std::string_view version = text;
  while (!version.empty() && IsSpace(version.front())) version.remove_prefix(1);
  while (!version.empty() && IsSpace(version.back())) version.remove_suffix(1);
  const std::string shown = "the version text " + Escaped(text);
  if (version.empty()) {
    why = shown + " is empty";
    return std::nullopt;
  }
  // Measured after trimming, so 64 letters followed by a line break still pass.
  if (version.size() > kMaxVersionLength) {
    why = fmt::format("{} is {} bytes long, more than {}", shown, version.size(), kMaxVersionLength);
    return std::nullopt;
  }
  // The offset counts from the trimmed text, while the message shows the untrimmed one: for " 1/2"
  // it reports "/" at byte 1, the third byte shown.
  if (auto bad = std::find_if_not(version.begin(), version.end(), IsVersionCharacter); bad != version.end()) {
    why = fmt::format("{} holds {} at byte {}; a version is ASCII letters, digits, \".\", \"-\" and \"_\"", shown,
                      Escaped(std::string_view(&*bad, 1)), bad - version.begin());
    return std::nullopt;
  }
  // Both consist of allowed characters, so the test above lets them through.
  if (version == "." || version == "..") {
    why = shown + " names a directory, not a version";
    return std::nullopt;
  }
  return std::string(version);
}

std::string SceneLayout::Escaped(std::string_view text, std::size_t limit) {
  std::string out = "\"";
  const std::size_t shown = std::min(text.size(), limit);
  for (std::size_t i = 0; i < shown; ++i) {
    // Unsigned, so a byte such as 0xE6 fails the ASCII range test and is written as \xe6, not as a
    // negative number.
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        if (c >= 0x20 && c < 0x7F)
          out += static_cast<char>(c);
        else
          out += fmt::format("\\x{:02x}", c);
    }
  }
  out += '"';
  // The limit counts source bytes, not output: 80 line breaks are shown in full as 160 characters
  // between the quotes.
  if (shown < text.size()) out += fmt::format("... ({} bytes)", text.size());
  return out;
}

}  // namespace sandtray
