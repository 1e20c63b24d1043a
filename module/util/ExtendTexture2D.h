#pragma once

#include <istream>
#include <memory>
#include <string>

namespace sandtray {

class Texture2D;

// Encodings of a texture for scripts and the host: Base64 text, in-memory streams and files.
// JPEG quality is 1..100 (clamped), 75 where none is given. A null or empty texture is reported
// (logged error) and gives "", an empty stream or false. Main thread only.
class ExtendTexture2D {
 public:
  // JPEG (PNG) bytes as standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks).
  static std::string EncodeToJPGBase64(const Texture2D* texture);
  static std::string EncodeToJPGBase64(const Texture2D* texture, int quality);
  static std::string EncodeToPNGBase64(const Texture2D* texture);

  // A readable stream over the encoded bytes, positioned at their start. Never null.
  static std::unique_ptr<std::istream> EncodeToJPGStream(const Texture2D* texture, int quality);
  static std::unique_ptr<std::istream> EncodeToPNGStream(const Texture2D* texture);

  // Writes the JPEG (quality 75) or PNG file at `path`, replacing it. The bytes go to a new
  // temporary file in the same directory that is then renamed over `path`, so a reader never
  // sees a half-written file and a failed write leaves the old file as it was. False, with an
  // error naming the path, on failure (the directory must exist).
  static bool SaveToJPG(const Texture2D* texture, const std::string& path);
  static bool SaveToPNG(const Texture2D* texture, const std::string& path);

 private:
  static bool WriteReplacing(const char* operation, const std::string& bytes, const std::string& path);
};

}  // namespace sandtray
