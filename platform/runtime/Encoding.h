#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/types.h>

namespace sandtray {

// Byte encodings and OpenSSL object owners shared by every layer: standard Base64 (RFC 4648
// alphabet with "=" padding, no line breaks) on OpenSSL's block coder, hexadecimal text on fmt
// (writing) and OpenSSL (reading), and owners of cipher and digest contexts. Stateless; any
// thread.
class Encoding {
 public:
  // ---- Base64 ----
  static std::string Base64Encode(std::span<const std::uint8_t> bytes);
  static std::string Base64Encode(std::string_view bytes);
  // Characters Base64Encode gives for `size` bytes.
  static constexpr std::size_t Base64Length(std::size_t size) { return (size + 2) / 3 * 4; }
  // Encodes `bytes` to `out`, which has room for Base64Length(bytes.size()) + 1 characters (a
  // NUL is written after the text); returns the characters written. For callers that encode a
  // long text piece by piece (pieces other than the last a multiple of 3 bytes).
  static std::size_t Base64EncodeTo(std::span<const std::uint8_t> bytes, char* out);

  // The bytes of `text`, or none when it is not strict Base64: a length that is a multiple of 4,
  // only alphabet letters, and "=" only as the last one or two characters. Empty text is no
  // bytes.
  static std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);
  // Decodes `text` (a multiple of 4 characters; "=" only as its last one or two) into `out`,
  // which has room for text.size() / 4 * 3 bytes; the bytes written, or none when `text` is not
  // strict Base64. For callers that decode piece by piece.
  static std::optional<std::size_t> Base64DecodeTo(std::string_view text, std::uint8_t* out);

  // ---- hexadecimal ----
  // Two digits per byte, in order.
  static std::string HexLower(std::span<const std::uint8_t> bytes);
  static std::string HexUpper(std::span<const std::uint8_t> bytes);
  // The bytes of an even number of hex digits (either case, no separators), or none.
  static std::optional<std::vector<std::uint8_t>> HexDecode(std::string_view text);

  // ---- OpenSSL contexts ----
  struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const;
  };
  struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const;
  };
  using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;
  using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;
  // A new context; null when OpenSSL is out of memory.
  static CipherContext NewCipherContext();
  static DigestContext NewDigestContext();
};

}  // namespace sandtray
