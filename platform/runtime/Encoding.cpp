/*
 * Converts bytes to Base64 or hexadecimal text and back, and creates and frees OpenSSL contexts.
 * The Base64 calls that return containers size a buffer, let the pointer versions fill it, then
 * trim it to the count returned. Decoders answer malformed text with nullopt.
 */
#include "platform/runtime/Encoding.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>

namespace sandtray {
namespace {

// EVP_EncodeBlock and EVP_DecodeBlock take int lengths: long texts go in slices of whole groups.
constexpr std::size_t kSliceBytes = 3 * (std::size_t{1} << 20);
// 3,145,728 bytes become 4,194,304 characters. Slices of whole groups keep "=" out of the middle
// of the text.
constexpr std::size_t kSliceChars = kSliceBytes / 3 * 4;

const unsigned char* Unsigned(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

}  // namespace

// `out` needs four characters per started group of three bytes, plus one: EVP_EncodeBlock ends
// each slice with a NUL, which the next slice overwrites. Empty input skips the loop, hence the
// NUL written first.
std::size_t Encoding::Base64EncodeTo(std::span<const std::uint8_t> bytes, char* out) {
  out[0] = '\0';
  std::size_t written = 0;
  for (std::size_t at = 0; at < bytes.size(); at += kSliceBytes) {
    const std::size_t n = std::min(kSliceBytes, bytes.size() - at);
    written += static_cast<std::size_t>(
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out + written), bytes.data() + at, static_cast<int>(n)));
  }
  return written;
}

std::string Encoding::Base64Encode(std::span<const std::uint8_t> bytes) {
  std::string out(Base64Length(bytes.size()) + 1, '\0');
  out.resize(Base64EncodeTo(bytes, out.data()));
  return out;
}

std::string Encoding::Base64Encode(std::string_view bytes) {
  return Base64Encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// `out` must hold text.size() / 4 * 3 bytes, padding included. For "TWE=", three bytes are written
// and 2 is returned, the last being padding. After a failure `out` may already hold earlier
// slices.
std::optional<std::size_t> Encoding::Base64DecodeTo(std::string_view text, std::uint8_t* out) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  // OpenSSL's decoder reads "=" as zero bits anywhere and skips white space at the ends, so both
  // are ruled out here: every character it sees must be a letter of the alphabet.
  if (std::memchr(text.data(), '=', text.size() - padding) != nullptr) return std::nullopt;
  std::size_t written = 0;
  for (std::size_t at = 0; at < text.size(); at += kSliceChars) {
    const std::size_t chars = std::min(kSliceChars, text.size() - at);
    const int decoded = EVP_DecodeBlock(out + written, Unsigned(text.data() + at), static_cast<int>(chars));
    // A count below three bytes per group means the decoder skipped white space, so the text is
    // refused.
    if (decoded < 0 || static_cast<std::size_t>(decoded) != chars / 4 * 3) return std::nullopt;
    written += static_cast<std::size_t>(decoded);
  }
  return written - padding;
}

std::optional<std::vector<std::uint8_t>> Encoding::Base64Decode(std::string_view text) {
  std::vector<std::uint8_t> out(text.size() / 4 * 3);
  const auto written = Base64DecodeTo(text, out.data());
  if (!written) return std::nullopt;
  out.resize(*written);
  return out;
}

std::string Encoding::HexLower(std::span<const std::uint8_t> bytes) {
  return fmt::format("{:02x}", fmt::join(bytes, ""));
}

std::string Encoding::HexUpper(std::span<const std::uint8_t> bytes) {
  return fmt::format("{:02X}", fmt::join(bytes, ""));
}

std::optional<std::vector<std::uint8_t>> Encoding::HexDecode(std::string_view text) {
  // The OpenSSL call below stops at the first NUL, so an embedded one would silently cut the text
  // short.
  if (text.size() % 2 != 0 || text.find('\0') != std::string_view::npos) return std::nullopt;
  std::vector<std::uint8_t> out(text.size() / 2);
  if (text.empty()) return out;
  // A view need not end in a NUL, which OpenSSL requires.
  const std::string terminated(text);
  std::size_t written = 0;
  if (OPENSSL_hexstr2buf_ex(out.data(), out.size(), &written, terminated.c_str(), '\0') != 1) return std::nullopt;
  out.resize(written);
  return out;
}

void Encoding::CipherContextFree::operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }

void Encoding::DigestContextFree::operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }

// OpenSSL returns null when allocation fails, so callers need to check the handle.
Encoding::CipherContext Encoding::NewCipherContext() { return CipherContext(EVP_CIPHER_CTX_new()); }

Encoding::DigestContext Encoding::NewDigestContext() { return DigestContext(EVP_MD_CTX_new()); }

}  // namespace sandtray
