#pragma once

#include "platform/assets/Sprite.h"
#include "platform/ui/Graphic.h"

namespace sandtray {

// A sprite drawn in the rectangle. Image types are numbered as the engine's, so documents read
// the same; sliced and tiled drawing are not offered.
class Image : public Graphic {
  SANDTRAY_TYPE(Image, Graphic)

 public:
  enum class Type { Simple = 0, Filled = 3 };
  enum class FillMethod { Horizontal = 0, Vertical = 1 };

  Image() = default;

  Sprite* sprite() const { return m_sprite.get(); }
  void SetSprite(Sprite* sprite);
  Type type() const { return m_type; }
  void SetType(Type type);
  FillMethod fillMethod() const { return m_fill_method; }
  void SetFillMethod(FillMethod method);
  // 0: the fill grows from the left (bottom); 1: from the right (top).
  int fillOrigin() const { return m_fill_origin; }
  void SetFillOrigin(int origin);
  // 0..1, clamped; a value that is not a number is refused with an error.
  float fillAmount() const { return m_fill_amount; }
  void SetFillAmount(float amount);
  // Draws the sprite at its own aspect ratio, as large as fits, placed by the pivot.
  bool preserveAspect() const { return m_preserve_aspect; }
  void SetPreserveAspect(bool value);

 protected:
  // A quad over the drawn area; texture coordinates cover the sprite's part of its texture. A
  // filled image draws the filled part only, nothing at fill amount 0.
  void OnPopulateMesh(VertexHelper& vh) override;

 private:
  Ref<Sprite> m_sprite;
  Type m_type = Type::Simple;
  FillMethod m_fill_method = FillMethod::Horizontal;
  int m_fill_origin = 0;
  float m_fill_amount = 1.0f;
  bool m_preserve_aspect = false;
};

}  // namespace sandtray
