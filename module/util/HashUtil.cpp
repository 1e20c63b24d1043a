/*
 * Hashes text, bytes or an open file with SHA-1 and returns the digest as hex text.
 */
#include "module/util/HashUtil.h"

#include "module/util/CryptoLibrary.h"
#include "platform/runtime/Encoding.h"

namespace sandtray {

std::string HashUtil::Get(std::string_view s) {
  // Building the span explicitly selects the byte overload; passing s itself would call this
  // method again without end.
  return Get(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
}

std::string HashUtil::Get(std::span<const std::uint8_t> data) {
  return ToHexString(CryptoLibrary::DigestOf(CryptoLibrary::DigestId::Sha1, data));
}

std::string HashUtil::Get(std::ifstream& fs) {
  return ToHexString(CryptoLibrary::DigestOf(CryptoLibrary::DigestId::Sha1, fs));
}

std::string HashUtil::ToHexString(std::span<const std::uint8_t> bytes) { return Encoding::HexUpper(bytes); }

}  // namespace sandtray
