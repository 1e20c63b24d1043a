#pragma once

#include <string>
#include <string_view>

namespace sandtray {

// Hides secrets in host traffic before it is written where people read it (traces, consoles).
// Stateless; any thread.
class SecretMask {
 public:
  static constexpr const char* kMask = "***";

  // When `text` is a JSON object or array, the value of every member named "appSecret",
  // "token", "secret" or "password" (exact names, at any depth, inside arrays too) is replaced
  // by the text "***" and the document is written back compactly. Any other text, and a
  // document without such members, is returned unchanged.
  static std::string Apply(std::string_view text);
  static bool IsSecretName(std::string_view member_name);
};

}  // namespace sandtray
