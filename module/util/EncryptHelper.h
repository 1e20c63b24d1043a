#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sandtray {

// Text encryption with AES (ECB) and single DES (CBC), both with PKCS#7 padding and standard
// Base64 with padding on the cipher side, and the byte cipher PHD (a repeating-key XOR) used
// for the script files. Keys and vectors are taken as the bytes of their UTF-8 text.
//
// Decryption gives the plain bytes as they are, without a UTF-8 check or replacement.
//
// Stateless: every call builds its own cipher object; safe from any thread. Failures throw
// CryptoError; its message names what was wrong (lengths, positions, the OpenSSL reason) and
// never holds a key, a vector or plain text.
class EncryptHelper {
 public:
  // The module's built-in keys, read from the running engine's settings (CipherSettings) on
  // each call. Throw CryptoError when no engine runs or the setting is missing or malformed.
  static std::string AESKey();
  static std::string DESKey();
  static std::string DESIVs();

  // AES in ECB mode; a key of 16, 24 or 32 bytes selects AES-128, -192 or -256.
  static std::string AESEncrypt(std::string_view content, std::string_view key);
  // Empty `content` gives none without looking at the key. Throws CryptoError for malformed
  // Base64, a key of another length, cipher text that is not a whole number of blocks, and a
  // wrong key or damaged cipher text whose padding does not check out (a wrong key passes the
  // padding check by chance about once in 256 tries and then gives garbage).
  static std::optional<std::string> AESDecrypt(std::string_view content, std::string_view key);

  // Single DES in CBC mode; key and vector are 8 bytes each.
  static std::string DESEncrypt(std::string_view content, std::string_view key, std::string_view ivs);
  // Failures as for AESDecrypt; empty `content` decodes to no cipher text and fails.
  static std::string DESDecrypt(std::string_view content, std::string_view key, std::string_view ivs);

  // Byte i of the result is content[i] XOR key[i mod key length]. Both directions are the same
  // operation. Throws CryptoError for an empty key (also when `content` is empty).
  static std::vector<std::uint8_t> PHDEncrypt(std::span<const std::uint8_t> content, std::string_view key);
  static std::vector<std::uint8_t> PHDDecrypt(std::span<const std::uint8_t> content, std::string_view key);
  // The same into a buffer the caller owns: `out` must have content's size and may be the very
  // same memory as `content` (deciphering in place); any other overlap is refused. Throws
  // CryptoError for an empty key, a size mismatch or a partial overlap, before writing anything.
  static void PHDApply(std::span<const std::uint8_t> content, std::span<std::uint8_t> out, std::string_view key);
};

}  // namespace sandtray
