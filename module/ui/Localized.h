#pragma once

#include <map>
#include <string>
#include <string_view>

#include "platform/scene/Behaviour.h"

namespace sandtray {

// The texts of the interface in the current language. A language's table is the built-in text
// asset "Localization/<language>" (a JSON object from key to text), read once per engine run
// when first needed; the language is the setting "localization.language" ("English" by
// default) until SetLanguage changes it. A table that is missing or not a flat object of texts is reported
// once with an error naming it, and then counts as empty.
class Localization {
  SANDTRAY_STATIC_TYPE(Localization)

 public:
  // The text of `key`; a key that is not in the table logs a warning and gives the key itself,
  // so that a missing text shows up on screen as its key rather than as nothing.
  static std::string Get(std::string_view key);
  static bool Has(std::string_view key);
  static std::string language();
  // Switches the language; its table is read at the next lookup.
  static void SetLanguage(std::string language);
  // Forgets the table read so far (tests, or content that replaced the asset).
  static void Reset();
};

// Gives the label on its object the text of `key` in the current language, at creation.
class Localized final : public Behaviour {
  SANDTRAY_TYPE(Localized, Behaviour)

 public:
  void Awake() override;

  std::string key;
};

}  // namespace sandtray
