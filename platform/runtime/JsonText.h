#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include <rapidjson/document.h>

namespace sandtray {

// Helpers for messages about JSON text.

// "null", "a boolean", "an object", "an array", "a text" or "a number".
const char* JsonKindName(const rapidjson::Value& value);

// Line and column, both from 1, of a byte offset into `text` (a parse error's offset).
std::pair<std::size_t, std::size_t> LineAndColumn(std::string_view text, std::size_t offset);

}  // namespace sandtray
