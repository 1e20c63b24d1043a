#pragma once

#include <glm/vec2.hpp>

#include "platform/assets/Texture2D.h"
#include "platform/scene/Object.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// A rectangle of a texture shown as an image.
//
// `rect` is in the texture's pixel coordinates (origin at the bottom-left corner, see
// Texture2D); `pivot` is normalised in the rectangle ((0,0) bottom-left, (0.5,0.5) the centre).
// The sprite refers to its texture weakly: it reads as null once the texture is destroyed.
class Sprite final : public Object {
  SANDTRAY_TYPE(Sprite, Object)

 public:
  Sprite() = default;

  // A new sprite (owned by the object table) of `rect` of `texture`. Null, with an error, when
  // the texture is missing or the rectangle is empty or leaves the texture.
  static Sprite* Create(Texture2D* texture, const Rect& rect, const glm::vec2& pivot = {0.5f, 0.5f},
                        float pixels_per_unit = 100.0f);

  Texture2D* texture() const { return m_texture.get(); }
  void SetTexture(Texture2D* texture) { m_texture = texture; }
  const Rect& rect() const { return m_rect; }
  void SetRect(const Rect& rect) { m_rect = rect; }
  const glm::vec2& pivot() const { return m_pivot; }
  void SetPivot(const glm::vec2& pivot) { m_pivot = pivot; }
  // The pivot in pixels from the rectangle's bottom-left corner.
  glm::vec2 pivotPixels() const { return m_pivot * m_rect.size(); }
  float pixelsPerUnit() const { return m_pixels_per_unit; }
  void SetPixelsPerUnit(float value) { m_pixels_per_unit = value; }

  // True when `rect` is non-empty and lies inside a texture of the given size.
  static bool RectFits(const Rect& rect, int texture_width, int texture_height);

 private:
  Ref<Texture2D> m_texture;
  Rect m_rect;
  glm::vec2 m_pivot{0.5f, 0.5f};
  float m_pixels_per_unit = 100.0f;
};

}  // namespace sandtray
