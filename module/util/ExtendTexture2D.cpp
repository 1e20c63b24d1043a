/*
 * Encodes a texture as JPEG or PNG and delivers the bytes as Base64 text, a stream or a file. The
 * public methods get their bytes from Jpg or Png, which turn a null texture into an empty string,
 * so they need no null check of their own. That empty string is the failure signal: the Base64 and
 * stream methods pass it through, while the save methods stop before touching the disk.
 */
#include "module/util/ExtendTexture2D.h"

#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/assets/Texture2D.h"
#include "platform/runtime/AtomicFile.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Encoding.h"

namespace sandtray {
namespace {

constexpr int kDefaultJpgQuality = 75;

// The string serves as a byte container; its length comes from the range, so zero bytes inside the
// image data are kept.
std::string AsString(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The encoded bytes, or "" (with an error) for a missing texture; the encoders log their own
// failures.
std::string Jpg(const char* operation, const Texture2D* texture, int quality) {
  if (texture == nullptr) {
    Debug::LogError(std::string("ExtendTexture2D.") + operation + ": no texture");
    return {};
  }
  return AsString(texture->EncodeToJPG(quality));
}

std::string Png(const char* operation, const Texture2D* texture) {
  if (texture == nullptr) {
    Debug::LogError(std::string("ExtendTexture2D.") + operation + ": no texture");
    return {};
  }
  return AsString(texture->EncodeToPNG());
}

}  // namespace

std::string ExtendTexture2D::EncodeToJPGBase64(const Texture2D* texture) {
  return EncodeToJPGBase64(texture, kDefaultJpgQuality);
}

std::string ExtendTexture2D::EncodeToJPGBase64(const Texture2D* texture, int quality) {
  return Encoding::Base64Encode(Jpg("EncodeToJPGBase64", texture, quality));
}

std::string ExtendTexture2D::EncodeToPNGBase64(const Texture2D* texture) {
  return Encoding::Base64Encode(Png("EncodeToPNGBase64", texture));
}

std::unique_ptr<std::istream> ExtendTexture2D::EncodeToJPGStream(const Texture2D* texture, int quality) {
  // The stream holds its own copy of the bytes and does not depend on the texture afterwards.
  return std::make_unique<std::istringstream>(Jpg("EncodeToJPGStream", texture, quality));
}

std::unique_ptr<std::istream> ExtendTexture2D::EncodeToPNGStream(const Texture2D* texture) {
  return std::make_unique<std::istringstream>(Png("EncodeToPNGStream", texture));
}

bool ExtendTexture2D::SaveToJPG(const Texture2D* texture, const std::string& path) {
  std::string bytes = Jpg("SaveToJPG", texture, kDefaultJpgQuality);
  // The empty check comes first, so a failed encoding never replaces an existing file with an
  // empty one.
  return !bytes.empty() && WriteReplacing("SaveToJPG", bytes, path);
}

bool ExtendTexture2D::SaveToPNG(const Texture2D* texture, const std::string& path) {
  std::string bytes = Png("SaveToPNG", texture);
  return !bytes.empty() && WriteReplacing("SaveToPNG", bytes, path);
}

bool ExtendTexture2D::WriteReplacing(const char* operation, const std::string& bytes, const std::string& path) {
  auto fail = [&](const std::string& what) {
    Debug::LogError(std::string("ExtendTexture2D.") + operation + ": cannot write " + path + ": " + what);
    return false;
  };
  if (path.empty()) return fail("no path");
  const std::filesystem::path target(path);
  // Looks only at the text of the path: "shots/" has no file name and is refused here.
  if (!target.has_filename()) return fail("the path names a directory");
  AtomicFile file;
  // The order matters: each step runs only if the one before succeeded, so Commit is not reached
  // after a failed write.
  if (file.Open(path) && file.Write(bytes) && file.Commit()) return true;
  Debug::LogError(std::string("ExtendTexture2D.") + operation + ": " + file.error());
  return false;
}

}  // namespace sandtray
