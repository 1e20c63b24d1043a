#pragma once

#include "platform/assets/Texture2D.h"
#include "platform/scene/RectTransform.h"
#include "platform/ui/Graphic.h"

namespace sandtray {

// A texture drawn in the rectangle, showing the part `uvRect` names (texture coordinates, 0..1
// the whole texture).
class RawImage : public Graphic {
  SANDTRAY_TYPE(RawImage, Graphic)

 public:
  RawImage() = default;

  Texture2D* texture() const { return m_texture.get(); }
  void SetTexture(Texture2D* texture);
  const Rect& uvRect() const { return m_uv_rect; }
  void SetUVRect(const Rect& rect);

 protected:
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  Ref<Texture2D> m_texture;
  Rect m_uv_rect{0.0f, 0.0f, 1.0f, 1.0f};
};

}  // namespace sandtray
