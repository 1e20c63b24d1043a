/*
 * Stores a picture as one vector of four bytes per pixel, bottom row first, and moves it to and
 * from image files, raw bytes, colour arrays and the active render target. The width, height and
 * vector change together, so the vector's length stays width * height * 4; Offset and the length
 * checks rest on that. Operations that can fail check before they write, which keeps the old
 * picture on failure. Float colours pass through Color32 and are rounded to 8 bits on the way in.
 */
#include "platform/assets/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "platform/assets/ImageResampler.h"
#include "platform/assets/RenderTexture.h"
#include "platform/runtime/Debug.h"

namespace sandtray {
namespace {

std::uint8_t ToByte(float v) {
  // Clamping comes first because a larger value would wrap in the byte: 1.2 * 255 = 306 would be
  // stored as 50. In range, 0.5 gives 127.5, which lround takes to 128.
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

bool ValidSize(int width, int height) {
  // Zero is allowed, as an empty texture is a valid state. The upper bound keeps the pixel data at
  // 2^30 bytes or less.
  return width >= 0 && height >= 0 && width <= Texture2D::kMaxSize && height <= Texture2D::kMaxSize;
}

// stb_image_write's memory form: every chunk is appended to a byte vector.
void AppendTo(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

Color32 Color32::FromColor(const Color& c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }

// A byte survives the trip to float and back: 128 becomes about 0.50196, and FromColor rounds that
// to 128 again.
Color Color32::ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

Texture2D::Texture2D(int width, int height) {
  if (!Reinitialize(width, height)) Reinitialize(0, 0);
}

bool Texture2D::Reinitialize(int width, int height) {
  if (!ValidSize(width, height)) {
    Debug::LogError("Texture2D: invalid size " + std::to_string(width) + " x " + std::to_string(height) +
                    " (each side must be 0.." + std::to_string(kMaxSize) + ")");
    return false;
  }
  m_width = width;
  m_height = height;
  // assign overwrites every byte, where resize would keep old ones and show them in the wrong
  // places once the width differs.
  m_pixels.assign(static_cast<std::size_t>(width) * height * 4, 0);
  return true;
}

// Picks the first non-empty of the given source, the texture's name and a fixed text, so a log
// message has something to call the texture.
std::string_view Texture2D::Label(std::string_view source) const {
  if (!source.empty()) return source;
  if (!name().empty()) return name();
  return "(unnamed texture)";
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> data, std::string_view source) {
  auto fail = [&](std::string_view reason) {
    Debug::LogError("Texture2D.LoadImage: " + std::string(Label(source)) + " is not a readable PNG or JPEG image (" +
                    std::string(reason) + ")");
    return false;
  };
  if (data.empty()) return fail("no data");
  // stb_image takes the length as an int, so a longer buffer cannot be passed on.
  if (data.size() > static_cast<std::size_t>(INT_MAX)) return fail("too large");
  int width = 0, height = 0, channels = 0;
  // The final 4 asks for RGBA whatever the file holds; channels receives the file's own count and
  // is not used further.
  stbi_uc* decoded = stbi_load_from_memory(data.data(), static_cast<int>(data.size()), &width, &height, &channels, 4);
  if (decoded == nullptr) {
    const char* reason = stbi_failure_reason();
    return fail(reason ? reason : "unknown error");
  }
  // The members are still untouched here, so a refusal keeps the old picture. The decoded buffer
  // belongs to this method and has to be freed on this path as well.
  if (!ValidSize(width, height)) {
    stbi_image_free(decoded);
    return fail("image of " + std::to_string(width) + " x " + std::to_string(height) + " exceeds " +
                std::to_string(kMaxSize) + " pixels on a side");
  }
  m_width = width;
  m_height = height;
  m_pixels.resize(static_cast<std::size_t>(width) * height * 4);
  // The file is top row first; the texture is bottom row first.
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  // With a height of 3, file row 0 goes to row 2, row 1 stays and row 2 goes to row 0.
  for (int row = 0; row < height; ++row)
    std::memcpy(m_pixels.data() + (height - 1 - row) * stride, decoded + row * stride, stride);
  stbi_image_free(decoded);
  return true;
}

bool Texture2D::LoadRawTextureData(std::span<const std::uint8_t> data) {
  // The size is not changed here, so the length has to match it: 2 x 2 pixels take exactly 16
  // bytes.
  if (data.size() != m_pixels.size()) {
    Debug::LogError("Texture2D.LoadRawTextureData: " + std::string(Label({})) + " needs " +
                    std::to_string(m_pixels.size()) + " bytes, got " + std::to_string(data.size()));
    return false;
  }
  std::copy(data.begin(), data.end(), m_pixels.begin());
  return true;
}

std::vector<std::uint8_t> Texture2D::TopRowFirst() const {
  // The flip is made in a copy, so the encoders can be const and the texture keeps its
  // bottom-first order.
  std::vector<std::uint8_t> out(m_pixels.size());
  const std::size_t stride = static_cast<std::size_t>(m_width) * 4;
  for (int row = 0; row < m_height; ++row)
    std::memcpy(out.data() + (m_height - 1 - row) * stride, m_pixels.data() + row * stride, stride);
  return out;
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
  std::vector<std::uint8_t> out;
  if (m_width == 0 || m_height == 0) {
    Debug::LogError("Texture2D.EncodeToPNG: " + std::string(Label({})) + " is empty");
    return out;
  }
  const auto rows = TopRowFirst();
  // The last argument is the distance between rows in bytes; the copy has no padding, so it is
  // width * 4.
  if (!stbi_write_png_to_func(&AppendTo, &out, m_width, m_height, 4, rows.data(), m_width * 4)) {
    Debug::LogError("Texture2D.EncodeToPNG: encoding " + std::string(Label({})) + " failed");
    // Some chunks may already have been appended; dropping them keeps an empty result as the sign
    // of failure.
    out.clear();
  }
  return out;
}

std::vector<std::uint8_t> Texture2D::EncodeToJPG(int quality) const {
  std::vector<std::uint8_t> out;
  if (m_width == 0 || m_height == 0) {
    Debug::LogError("Texture2D.EncodeToJPG: " + std::string(Label({})) + " is empty");
    return out;
  }
  const auto rows = TopRowFirst();
  // The JPEG writer takes no row distance and expects tightly packed rows, which TopRowFirst
  // gives.
  if (!stbi_write_jpg_to_func(&AppendTo, &out, m_width, m_height, 4, rows.data(), std::clamp(quality, 1, 100))) {
    Debug::LogError("Texture2D.EncodeToJPG: encoding " + std::string(Label({})) + " failed");
    out.clear();
  }
  return out;
}

Color32 Texture2D::GetPixel32(int x, int y) const {
  // Without this check the clamps below could get an upper bound of -1, below their lower bound,
  // which std::clamp does not allow.
  if (m_width == 0 || m_height == 0) return {0, 0, 0, 0};
  const std::size_t i = Offset(std::clamp(x, 0, m_width - 1), std::clamp(y, 0, m_height - 1));
  return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2], m_pixels[i + 3]};
}

Color Texture2D::GetPixel(int x, int y) const { return GetPixel32(x, y).ToColor(); }

void Texture2D::SetPixel32(int x, int y, const Color32& c) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  const std::size_t i = Offset(x, y);
  m_pixels[i] = c.r;
  m_pixels[i + 1] = c.g;
  m_pixels[i + 2] = c.b;
  m_pixels[i + 3] = c.a;
}

void Texture2D::SetPixel(int x, int y, const Color& color) { SetPixel32(x, y, Color32::FromColor(color)); }

std::vector<Color32> Texture2D::GetPixels32() const {
  std::vector<Color32> out(m_pixels.size() / 4);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = {m_pixels[i * 4], m_pixels[i * 4 + 1], m_pixels[i * 4 + 2], m_pixels[i * 4 + 3]};
  return out;
}

std::vector<Color> Texture2D::GetPixels() const {
  std::vector<Color> out;
  out.reserve(m_pixels.size() / 4);
  for (const Color32& c : GetPixels32()) out.push_back(c.ToColor());
  return out;
}

bool Texture2D::CheckPixelCount(std::size_t count) const {
  // Shared by both setters, so the texture's size is fixed by the time they run; an empty texture
  // accepts an empty span.
  if (count * 4 == m_pixels.size()) return true;
  Debug::LogError("Texture2D.SetPixels: " + std::string(Label({})) + " needs " + std::to_string(m_pixels.size() / 4) +
                  " pixels, got " + std::to_string(count));
  return false;
}

bool Texture2D::SetPixels32(std::span<const Color32> pixels) {
  if (!CheckPixelCount(pixels.size())) return false;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    m_pixels[i * 4] = pixels[i].r;
    m_pixels[i * 4 + 1] = pixels[i].g;
    m_pixels[i * 4 + 2] = pixels[i].b;
    m_pixels[i * 4 + 3] = pixels[i].a;
  }
  return true;
}

bool Texture2D::SetPixels(std::span<const Color> pixels) {
  // Checking here avoids converting a list of the wrong length; SetPixels32 repeats the check on
  // the converted one.
  if (!CheckPixelCount(pixels.size())) return false;
  std::vector<Color32> bytes;
  bytes.reserve(pixels.size());
  for (const Color& c : pixels) bytes.push_back(Color32::FromColor(c));
  return SetPixels32(bytes);
}

bool Texture2D::Resample(int width, int height) {
  // Run reads this texture while it produces the result, so the output goes to a separate vector
  // and replaces the members only after success.
  std::vector<std::uint8_t> pixels;
  if (!ImageResampler::Run(*this, width, height, pixels)) return false;
  m_width = width;
  m_height = height;
  m_pixels = std::move(pixels);
  return true;
}

bool Texture2D::ReadPixels(const Rect& source, int x, int y, bool /*recalculate_mipmaps*/) {
  const RenderTexture* target = RenderTexture::active();
  if (target == nullptr) {
    Debug::LogError("Texture2D.ReadPixels: no render target is active");
    return false;
  }
  // Rounding comes before the checks so that they and the copy use the same integers: a width of
  // 0.4 becomes 0 and is refused, 0.5 becomes 1.
  const long sx = std::lround(source.x), sy = std::lround(source.y);
  const long sw = std::lround(source.width), sh = std::lround(source.height);
  const auto where = [&] {
    return "(" + std::to_string(sx) + ", " + std::to_string(sy) + ", " + std::to_string(sw) + ", " +
           std::to_string(sh) + ")";
  };
  if (sw < 1 || sh < 1 || sx < 0 || sy < 0 || sx + sw > target->width() || sy + sh > target->height()) {
    Debug::LogError("Texture2D.ReadPixels: the rectangle " + where() + " is empty or leaves the render target " +
                    target->name() + " of " + std::to_string(target->width()) + " x " +
                    std::to_string(target->height()));
    return false;
  }
  // The rectangle is refused rather than cropped: placed at x 60 in a texture 64 wide, 5 columns
  // already fail.
  if (x < 0 || y < 0 || x + sw > m_width || y + sh > m_height) {
    Debug::LogError("Texture2D.ReadPixels: the rectangle " + where() + " placed at (" + std::to_string(x) + ", " +
                    std::to_string(y) + ") leaves " + std::string(Label({})) + " of " + std::to_string(m_width) +
                    " x " + std::to_string(m_height));
    return false;
  }
  const auto from = target->colorPixels();
  const std::size_t row_bytes = static_cast<std::size_t>(sw) * 4;
  for (long row = 0; row < sh; ++row) {
    // Rows in the target are its full width apart, so the rectangle is copied row by row. In a
    // target 100 wide, sx 5 and sy 2 start at (200 + 5) * 4 = 820.
    const std::size_t src = (static_cast<std::size_t>(sy + row) * target->width() + sx) * 4;
    std::memcpy(m_pixels.data() + Offset(x, y + static_cast<int>(row)), from.data() + src, row_bytes);
  }
  return true;
}

SANDTRAY_REGISTER(Texture2D) {}

}  // namespace sandtray
