#include "module/util/HashUtil.h"

#include "module/util/CryptoLibrary.h"

namespace sandtray {

std::string HashUtil::Get(std::string_view s) {
  return Get(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

std::string HashUtil::Get(std::span<const std::uint8_t> data) {
  return ToHexString(CryptoLibrary::DigestOf(CryptoLibrary::DigestId::Sha1, data));
}

std::string HashUtil::Get(std::ifstream& fs) {
  return ToHexString(CryptoLibrary::DigestOf(CryptoLibrary::DigestId::Sha1, fs));
}

std::string HashUtil::ToHexString(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text(bytes.size() * 2, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text[2 * i] = kDigits[bytes[i] >> 4];
    text[2 * i + 1] = kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace sandtray
