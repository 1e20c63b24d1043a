#include "platform/draw/FontAtlas.h"

#include <filesystem>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace sandtray {
namespace {

constexpr const char* kKnownPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
constexpr char32_t kProbe = U'\u4E2D';  // "中": a face without it does not cover Chinese

// fontconfig's best file for a Chinese-covering font, or empty.
std::string MatchFont() {
  std::string path;
  if (!FcInit()) return path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("WenQuanYi Micro Hei:lang=zh-cn"));
  if (!pattern) return path;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* file = nullptr;
    FcCharSet* charset = nullptr;
    const bool covers = FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
                        FcCharSetHasChar(charset, kProbe);
    if (covers && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<char*>(file);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

}  // namespace

std::unique_ptr<FontAtlas> FontAtlas::Create(std::string& error) {
  std::unique_ptr<FontAtlas> atlas(new FontAtlas());
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) {
    error = "FreeType could not start";
    return nullptr;
  }
  atlas->m_library = library;
  std::vector<std::string> candidates;
  if (std::string matched = MatchFont(); !matched.empty()) candidates.push_back(matched);
  candidates.push_back(kKnownPath);
  for (const std::string& path : candidates) {
    if (!std::filesystem::is_regular_file(path)) continue;
    FT_Face face = nullptr;
    if (FT_New_Face(library, path.c_str(), 0, &face)) continue;
    if (FT_Get_Char_Index(face, kProbe) == 0) {
      FT_Done_Face(face);
      continue;
    }
    atlas->m_face = face;
    atlas->m_path = path;
    break;
  }
  if (!atlas->m_face) {
    error = "no font covering Chinese text was found (fontconfig has no match and " + std::string(kKnownPath) +
            " is missing); on Debian, install fonts-wqy-microhei";
    return nullptr;
  }
  atlas->m_pixels.assign(static_cast<std::size_t>(kSize) * kSize, 0);
  return atlas;
}

FontAtlas::~FontAtlas() {
  if (m_face) FT_Done_Face(static_cast<FT_Face>(m_face));
  if (m_library) FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

bool FontAtlas::SetSize(int pixel_size) {
  if (pixel_size == m_current_size) return true;
  if (FT_Set_Pixel_Sizes(static_cast<FT_Face>(m_face), 0, static_cast<FT_UInt>(pixel_size))) return false;
  m_current_size = pixel_size;
  return true;
}

float FontAtlas::LineHeight(int pixel_size) {
  if (!SetSize(pixel_size)) return static_cast<float>(pixel_size);
  return static_cast<FT_Face>(m_face)->size->metrics.height / 64.0f;
}

float FontAtlas::Ascender(int pixel_size) {
  if (!SetSize(pixel_size)) return static_cast<float>(pixel_size);
  return static_cast<FT_Face>(m_face)->size->metrics.ascender / 64.0f;
}

const Glyph* FontAtlas::Get(char32_t code, int pixel_size) {
  const auto key = std::make_pair(code, pixel_size);
  if (auto it = m_glyphs.find(key); it != m_glyphs.end()) return &it->second;
  if (m_full || !SetSize(pixel_size)) return nullptr;
  FT_Face face = static_cast<FT_Face>(m_face);
  if (FT_Load_Char(face, code, FT_LOAD_RENDER)) return nullptr;
  const FT_Bitmap& bitmap = face->glyph->bitmap;
  Glyph glyph;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.height = static_cast<int>(bitmap.rows);
  glyph.left = face->glyph->bitmap_left;
  glyph.top = face->glyph->bitmap_top;
  glyph.advance = face->glyph->advance.x / 64.0f;
  // Shelf packing with a pixel of space around each glyph, so that filtering never bleeds.
  if (m_shelf_x + glyph.width + 1 > kSize) {
    m_shelf_x = 0;
    m_shelf_y += m_shelf_height + 1;
    m_shelf_height = 0;
  }
  if (m_shelf_y + glyph.height + 1 > kSize) {
    m_full = true;
    return nullptr;
  }
  glyph.x = m_shelf_x + 1;
  glyph.y = m_shelf_y + 1;
  for (int row = 0; row < glyph.height; ++row)
    for (int col = 0; col < glyph.width; ++col)
      m_pixels[static_cast<std::size_t>(glyph.y + row) * kSize + glyph.x + col] =
          bitmap.buffer[row * bitmap.pitch + col];
  m_shelf_x += glyph.width + 1;
  m_shelf_height = std::max(m_shelf_height, glyph.height + 1);
  ++m_version;
  return &m_glyphs.emplace(key, glyph).first->second;
}

}  // namespace sandtray
