#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/scene/Color.h"
#include "platform/scene/Object.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// A colour with 8-bit channels, as a texture stores it.
struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Color32&, const Color32&) = default;

  // Channels are clamped to 0..1 and rounded to the nearest step.
  static Color32 FromColor(const Color& c);
  Color ToColor() const;
};

// An RGBA8 image held in memory (headless: nothing is uploaded anywhere).
//
// Pixel coordinates have their origin at the bottom-left corner: row 0 is the bottom row of the
// picture, as the engine's texture and sprite coordinates are. Image files store the top row
// first, so LoadImage and the encoders flip rows on the way in and out; a decode followed by an
// encode gives the picture back the right way up. Raw data (GetRawTextureData,
// LoadRawTextureData) is 4 bytes per pixel, r g b a, rows bottom first. A new texture is
// transparent black. Sizes are limited to kMaxSize on each side.
class Texture2D final : public Object {
  SANDTRAY_TYPE(Texture2D, Object)

 public:
  static constexpr int kMaxSize = 16384;

  Texture2D() = default;
  // A texture of the given size; a size outside 0..kMaxSize logs an error and gives 0 x 0.
  Texture2D(int width, int height);

  // Replaces the size; the contents become transparent black. False (with an error, nothing
  // changed) for a size outside 0..kMaxSize.
  bool Reinitialize(int width, int height);

  // Decodes a PNG or JPEG file's bytes (any channel layout; stored as RGBA8), replacing size and
  // contents. A buffer that is not a readable image logs an error naming `source` (the
  // texture's name when empty) and returns false, leaving the texture as it was.
  bool LoadImage(std::span<const std::uint8_t> data, std::string_view source = {});
  // Replaces the contents with raw RGBA8 data of exactly width*height*4 bytes; false (with an
  // error) for another length.
  bool LoadRawTextureData(std::span<const std::uint8_t> data);
  // Resamples the picture to a new size with trilinear filtering (ImageResampler: on OpenGL when
  // the off-screen renderer runs, else on the CPU), replacing size and contents. False (with an
  // error, nothing changed) for an empty texture or a size outside 1..kMaxSize.
  bool Resample(int width, int height);

  // Copies the rectangle `source` (pixels, origin at the bottom-left) of the active render target
  // into this texture with its lower-left corner at (x, y). Fractional rectangle values are
  // rounded. False, with an error naming what was wrong and nothing changed, when no render
  // target is active or the rectangle leaves the target or, placed at (x, y), this texture.
  // Call Apply afterwards as with any pixel change. Mipmaps are made from the pixels whenever
  // the texture is drawn, so `recalculate_mipmaps` has nothing left to do.
  bool ReadPixels(const Rect& source, int x, int y, bool recalculate_mipmaps = true);

  // Marks pixel changes as done. Nothing is uploaded in the headless engine; kept so that code
  // written for a GPU-backed engine reads the same.
  void Apply() {}

  // The picture as a PNG file (lossless: decoding it gives the same pixels) or a JPEG file of
  // `quality` 1..100 (clamped; the alpha channel is dropped). Empty, with an error logged, for
  // an empty texture.
  std::vector<std::uint8_t> EncodeToPNG() const;
  std::vector<std::uint8_t> EncodeToJPG(int quality = 75) const;

  int width() const { return m_width; }
  int height() const { return m_height; }

  // Coordinates outside the texture are clamped to its edge; an empty texture reads clear.
  Color GetPixel(int x, int y) const;
  Color32 GetPixel32(int x, int y) const;
  // Coordinates outside the texture are ignored.
  void SetPixel(int x, int y, const Color& color);
  void SetPixel32(int x, int y, const Color32& color);

  // Every pixel, rows bottom first.
  std::vector<Color32> GetPixels32() const;
  std::vector<Color> GetPixels() const;
  // `pixels` must hold width*height entries, rows bottom first; false (with an error) otherwise.
  bool SetPixels32(std::span<const Color32> pixels);
  bool SetPixels(std::span<const Color> pixels);

  std::span<const std::uint8_t> GetRawTextureData() const { return m_pixels; }

 private:
  std::size_t Offset(int x, int y) const { return (static_cast<std::size_t>(y) * m_width + x) * 4; }
  // The pixels as an image file lays them out: top row first.
  std::vector<std::uint8_t> TopRowFirst() const;
  std::string_view Label(std::string_view source) const;
  bool CheckPixelCount(std::size_t count) const;

  int m_width = 0;
  int m_height = 0;
  std::vector<std::uint8_t> m_pixels;
};

}  // namespace sandtray
