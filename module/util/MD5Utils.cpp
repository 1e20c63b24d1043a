#include "module/util/MD5Utils.h"

#include <filesystem>
#include <vector>

#include "module/util/CryptoError.h"
#include "module/util/CryptoLibrary.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Encoding.h"

namespace sandtray {
namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace

std::string MD5Utils::GetMD5(std::string_view str, MD5Type type) {
  switch (type) {
    case MD5Type::FromContent: return GetMD5FromContent(str);
    case MD5Type::FromFile: return GetMD5FromFile(std::string(str));
  }
  return {};
}

std::string MD5Utils::GetMD5FromFile(const std::string& filePath) {
  std::error_code error;
  const std::filesystem::path path(filePath);
  if (filePath.empty() || !std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error)) {
    Debug::Log("[MD5Utils] The file does not exist: " + filePath);
    return {};
  }
  std::ifstream stream(path, std::ios::binary);
  if (!stream.is_open()) throw CryptoError("MD5Utils: the file '" + filePath + "' cannot be opened for reading");
  try {
    return GetMD5FromStream(stream);
  } catch (const CryptoError& e) {
    throw CryptoError("MD5Utils: the file '" + filePath + "': " + e.what());
  }
}

std::string MD5Utils::GetMD5FromContent(std::string_view content) {
  if (content.empty()) {
    Debug::Log("[MD5Utils] The content to digest is empty");
    return {};
  }
  return GetMD5FormByte({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

std::string MD5Utils::GetMD5FormByte(std::span<const std::uint8_t> data) {
  return Encoding::HexLower(CryptoLibrary::DigestOf(CryptoLibrary::DigestId::Md5, data));
}

std::string MD5Utils::GetMD5FromStream(std::ifstream& stream) {
  return Encoding::HexLower(CryptoLibrary::DigestOf(CryptoLibrary::DigestId::Md5, stream));
}

bool MD5Utils::FileIsUpdate(std::string_view str, std::string_view md5Str, MD5Type type) {
  return !EqualIgnoringCase(GetMD5(str, type), md5Str);
}

}  // namespace sandtray
