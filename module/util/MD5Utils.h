#pragma once

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <string_view>

namespace sandtray {

// What the text argument of GetMD5 and FileIsUpdate is.
enum class MD5Type {
  FromFile = 0,     // a file path
  FromContent = 1,  // the text to digest
};

// MD5 digests as 32 lower-case hex digits. Stateless; safe from any thread (the information
// messages go through the engine log, which any thread may write).
class MD5Utils {
 public:
  // FromContent: GetMD5FromContent(str); FromFile: GetMD5FromFile(str); any other value: "".
  static std::string GetMD5(std::string_view str, MD5Type type);
  // MD5 of every byte of the file. A path that does not exist, or names a directory, logs an
  // information message with the path and gives "". Throws CryptoError when the file exists
  // but cannot be opened or read.
  static std::string GetMD5FromFile(const std::string& filePath);
  // MD5 of the text's bytes; empty text logs an information message and gives "".
  static std::string GetMD5FromContent(std::string_view content);
  static std::string GetMD5FormByte(std::span<const std::uint8_t> data);
  // MD5 of the rest of the stream (from its read position). Closes the stream whatever
  // happens. Throws CryptoError when the stream is not open or a read fails.
  static std::string GetMD5FromStream(std::ifstream& stream);

  // True when GetMD5(str, type) differs from `md5Str` (compared ignoring ASCII letter case):
  // the file or text has changed. Failures of GetMD5 propagate.
  static bool FileIsUpdate(std::string_view str, std::string_view md5Str, MD5Type type);
};

}  // namespace sandtray
