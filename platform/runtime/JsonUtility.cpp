/*
 * Turns text into a parsed document and confirms that its top level is an object, then words the
 * log lines for failures found later by the header's read and write templates, which are handed
 * over as a State.
 */
#include "platform/runtime/JsonText.h"
#include "platform/runtime/JsonUtility.h"

#include "platform/runtime/Debug.h"

namespace sandtray {

namespace json_detail {

// Lets the header's templates name a JSON kind without including JsonText.h.
const char* KindName(const rapidjson::Value& value) { return JsonKindName(value); }

}  // namespace json_detail

bool JsonUtility::ParseObject(std::string_view text, rapidjson::Document& document) {
  // Full precision, so that every number written by ToJson reads back to the same value.
  JsonError error;
  if (!ReadJson<rapidjson::kParseFullPrecisionFlag>(text, document, error)) {
    Debug::LogError("JsonUtility: the text is not valid JSON: " + error.what + " (at offset " + std::to_string(error.offset) + ")");
    return false;
  }
  // Valid JSON such as "[1]" gets past the parser and is refused here.
  if (!document.IsObject()) {
    Debug::LogError(std::string("JsonUtility: expected a JSON object at the top level, found ") +
                    json_detail::KindName(document));
    return false;
  }
  return true;
}

void JsonUtility::LogReadError(const json_detail::State& state) {
  Debug::LogError("JsonUtility: cannot read " + state.error);
}

void JsonUtility::LogWriteError(const json_detail::State& state) {
  Debug::LogError("JsonUtility: cannot write " + state.error);
}

}  // namespace sandtray
