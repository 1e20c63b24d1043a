/*
 * Draws a texture as one quad over the pixel-adjusted rectangle. Both setters return early on an
 * unchanged value; a new texture marks everything dirty, a new uv rectangle only the vertices.
 */
#include "platform/ui/RawImage.h"

#include <glm/vec4.hpp>

namespace sandtray {

// uvRect is written [x, y, width, height].
SANDTRAY_REGISTER(RawImage) {
  t.Field("texture", &RawImage::m_texture);
  // Writes go through SetUVRect, so setting this field also marks the vertices dirty.
  t.Field<glm::vec4>(
      "uvRect",
      [](const RawImage& i) { return glm::vec4(i.m_uv_rect.x, i.m_uv_rect.y, i.m_uv_rect.width, i.m_uv_rect.height); },
      [](RawImage& i, const glm::vec4& v) { i.SetUVRect({v.x, v.y, v.z, v.w}); });
  t.Property("texture", &RawImage::texture, &RawImage::SetTexture);
}

void RawImage::SetTexture(Texture2D* texture) {
  if (m_texture.get() == texture) return;
  m_texture = texture;
  SetAllDirty();
}

void RawImage::SetUVRect(const Rect& rect) {
  if (m_uv_rect == rect) return;
  m_uv_rect = rect;
  SetVerticesDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Rect r = GetPixelAdjustedRect();
  const Rect& uv = m_uv_rect;
  vh.AddQuad(r, color(), uv);
}

}  // namespace sandtray
