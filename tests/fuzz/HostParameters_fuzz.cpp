// The host parameter reader and the masking of its secrets, on untrusted text.
#include <cstdint>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "module/net/HttpRequestManager.h"
#include "platform/host/SecretMask.h"
#include "platform/runtime/JsonText.h"

namespace {

using sandtray::SecretMask;

// True when some member with a secret-like name still holds something other than the mask.
bool HoldsASecret(const rapidjson::Value& value) {
  if (value.IsObject()) {
    for (const auto& member : value.GetObject()) {
      const std::string_view name(member.name.GetString(), member.name.GetStringLength());
      if (SecretMask::IsSecretName(name)) {
        if (!member.value.IsString() || std::string_view(member.value.GetString()) != SecretMask::kMask) return true;
      } else if (HoldsASecret(member.value)) {
        return true;
      }
    }
  } else if (value.IsArray()) {
    for (const auto& item : value.GetArray())
      if (HoldsASecret(item)) return true;
  }
  return false;
}

}  // namespace

// The masking knows the module's secret names once the module has installed them.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  sandtray::HttpRequestManager::InstallSecretNames();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  bool readable = true;
  try {
    for (const char* key : {"route", "appSecret", "commonParams", "baseUrl"})
      (void)sandtray::HttpRequestManager::FindParameter(text, key);
  } catch (const sandtray::ParameterParseError& error) {
    readable = false;
    if (error.reason().empty() || error.offset() > text.size()) __builtin_trap();
  }

  const std::string masked = SecretMask::Apply(text);
  rapidjson::Document document;
  sandtray::JsonError error;
  // Whatever the reader takes, the mask must cover: read back, no secret-named member keeps its
  // value. (Numbers are read as the reader reads them, so a text it takes is JSON here too.)
  if (readable && sandtray::ReadJson(text, document, error) && (document.IsObject() || document.IsArray())) {
    if (!sandtray::ReadJson(masked, document, error)) __builtin_trap();
    if (HoldsASecret(document)) __builtin_trap();
  }
  return 0;
}
