#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sandtray {

// A glyph rasterised into the atlas: its place there (pixels, rows from the atlas's first row)
// and its metrics at the size it was made for.
struct Glyph {
  int x = 0, y = 0, width = 0, height = 0;
  int left = 0;   // from the pen to the bitmap's left edge
  int top = 0;    // from the baseline up to the bitmap's top edge
  float advance = 0.0f;
};

// Glyphs of one font face rasterised by FreeType on demand into a single-channel atlas (coverage
// 0..255, rows in memory order). The face is the first of: fontconfig's match for a font that
// covers Simplified Chinese ("WenQuanYi Micro Hei" first), then Debian's fonts-wqy-microhei file.
class FontAtlas {
 public:
  static constexpr int kSize = 2048;

  // Null with `error` naming what is missing when no usable font covering Chinese is found.
  static std::unique_ptr<FontAtlas> Create(std::string& error);
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  // The glyph of `code` at `pixel_size` (rasterised on first use); null when the atlas is full.
  // A code the face lacks gives the face's missing-glyph box.
  const Glyph* Get(char32_t code, int pixel_size);
  // Baseline-to-baseline distance and the ascender, in pixels, at `pixel_size`.
  float LineHeight(int pixel_size);
  float Ascender(int pixel_size);

  const std::vector<std::uint8_t>& pixels() const { return m_pixels; }
  // Moves whenever glyphs were added, so that the uploaded copy can be refreshed.
  std::uint64_t version() const { return m_version; }
  const std::string& path() const { return m_path; }

 private:
  FontAtlas() = default;
  bool SetSize(int pixel_size);

  void* m_library = nullptr;  // FT_Library
  void* m_face = nullptr;     // FT_Face
  std::string m_path;
  int m_current_size = 0;
  std::vector<std::uint8_t> m_pixels;
  std::map<std::pair<char32_t, int>, Glyph> m_glyphs;
  int m_shelf_x = 0, m_shelf_y = 0, m_shelf_height = 0;
  bool m_full = false;
  std::uint64_t m_version = 0;
};

}  // namespace sandtray
