#include "module/net/SigningSettings.h"

#include <algorithm>

namespace sandtray {
namespace {

bool IsPrintableAscii(char c) { return c >= 0x20 && c <= 0x7E; }

}  // namespace

std::string SigningSettings::Secret() const {
  const std::string form = std::to_string(kSecretLength) + " printable ASCII characters";
  std::optional<std::string> secret = m_settings.GetString("signing.secret");
  if (!secret)
    throw SigningSecretError("settings key 'signing.secret' is not set to a text of " + form +
                             ": requests cannot be signed");
  if (secret->size() != kSecretLength || !std::all_of(secret->begin(), secret->end(), IsPrintableAscii))
    throw SigningSecretError("settings key 'signing.secret' must be " + form);
  return std::move(*secret);
}

}  // namespace sandtray
