#include "platform/runtime/JsonText.h"

#include <tuple>

namespace sandtray {

std::string JsonError::Describe() const {
  return what + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

const char* JsonKindName(const rapidjson::Value& value) {
  switch (value.GetType()) {
    case rapidjson::kNullType: return "null";
    case rapidjson::kFalseType:
    case rapidjson::kTrueType: return "a boolean";
    case rapidjson::kObjectType: return "an object";
    case rapidjson::kArrayType: return "an array";
    case rapidjson::kStringType: return "a text";
    case rapidjson::kNumberType: return "a number";
  }
  return "an unknown value";
}

std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

namespace json_text_detail {

JsonError MakeError(std::string_view text, std::string what, std::size_t offset) {
  JsonError error;
  error.what = std::move(what);
  error.offset = offset;
  std::tie(error.line, error.column) = LineAndColumn(text, offset);
  return error;
}

JsonError DepthError(std::string_view text, std::size_t offset) {
  return MakeError(text, "arrays and objects nested deeper than " + std::to_string(kJsonMaxDepth) + " levels", offset);
}

}  // namespace json_text_detail
}  // namespace sandtray
