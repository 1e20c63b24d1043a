#include "platform/host/SecretMask.h"

#include <array>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "platform/runtime/JsonText.h"

namespace sandtray {
namespace {

constexpr std::array<std::string_view, 4> kSecretNames = {"appSecret", "token", "secret", "password"};

// Masks in place; true when something was masked.
bool MaskValue(rapidjson::Value& value, rapidjson::Document::AllocatorType& allocator) {
  bool masked = false;
  if (value.IsObject()) {
    for (auto& member : value.GetObject()) {
      std::string_view name(member.name.GetString(), member.name.GetStringLength());
      if (SecretMask::IsSecretName(name)) {
        member.value.SetString(SecretMask::kMask, allocator);
        masked = true;
      } else {
        masked = MaskValue(member.value, allocator) || masked;
      }
    }
  } else if (value.IsArray()) {
    for (auto& item : value.GetArray()) masked = MaskValue(item, allocator) || masked;
  }
  return masked;
}

}  // namespace

bool SecretMask::IsSecretName(std::string_view member_name) {
  for (auto name : kSecretNames)
    if (member_name == name) return true;
  return false;
}

std::string SecretMask::Apply(std::string_view text) {
  rapidjson::Document document;
  JsonError error;
  if (!ReadJson<rapidjson::kParseFullPrecisionFlag>(text, document, error) || !(document.IsObject() || document.IsArray()))
    return std::string(text);
  if (!MaskValue(document, document.GetAllocator())) return std::string(text);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace sandtray
