#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

namespace sandtray {

// SHA-1 digests as 40 upper-case hex digits (the cache file names). Stateless; safe from any
// thread.
class HashUtil {
 public:
  // SHA-1 of the text's bytes (UTF-8 in, as every text in the module).
  static std::string Get(std::string_view s);
  static std::string Get(std::span<const std::uint8_t> data);
  // SHA-1 of the rest of the stream (from its read position). Closes the stream whatever
  // happens. Throws CryptoError when the stream is not open or a read fails.
  static std::string Get(std::ifstream& fs);

  // Two upper-case hex digits per byte, in order.
  static std::string ToHexString(std::span<const std::uint8_t> bytes);
};

}  // namespace sandtray
