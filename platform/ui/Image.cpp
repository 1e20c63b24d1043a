/*
 * Turns the sprite and its settings into a single textured quad. Each setter returns early when
 * nothing changes and otherwise marks the graphic dirty, and OnPopulateMesh derives the quad
 * afresh from the fields. The aspect fit runs before the fill cut, so a partial fill is measured
 * on the drawn sprite, not on the whole rectangle.
 */
#include "platform/ui/Image.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(Image) {
  t.Field("sprite", &Image::m_sprite);
  t.Field("type", &Image::m_type);
  t.Field("fillMethod", &Image::m_fill_method);
  t.Field("fillOrigin", &Image::m_fill_origin);
  // Goes through the setter, unlike the other fields, so a value written this way is also clamped
  // and checked for NaN.
  t.Field<float>(
      "fillAmount", [](const Image& i) { return i.m_fill_amount; }, [](Image& i, float v) { i.SetFillAmount(v); });
  t.Field("preserveAspect", &Image::m_preserve_aspect);
  t.Enum<Image::Type>("Type", {{"Simple", Image::Type::Simple}, {"Filled", Image::Type::Filled}});
  t.Enum<Image::FillMethod>("FillMethod", {{"Horizontal", Image::FillMethod::Horizontal},
                                           {"Vertical", Image::FillMethod::Vertical}});
  t.Property("sprite", &Image::sprite, &Image::SetSprite);
  t.Property("type", &Image::type, &Image::SetType);
  t.Property("fillMethod", &Image::fillMethod, &Image::SetFillMethod);
  t.Property("fillOrigin", &Image::fillOrigin, &Image::SetFillOrigin);
  t.Property("fillAmount", &Image::fillAmount, &Image::SetFillAmount);
  t.Property("preserveAspect", &Image::preserveAspect, &Image::SetPreserveAspect);
}

void Image::SetSprite(Sprite* sprite) {
  if (m_sprite.get() == sprite) return;
  m_sprite = sprite;
  SetAllDirty();
}

void Image::SetType(Type type) {
  if (m_type == type) return;
  m_type = type;
  SetVerticesDirty();
}

void Image::SetFillMethod(FillMethod method) {
  if (m_fill_method == method) return;
  m_fill_method = method;
  SetVerticesDirty();
}

void Image::SetFillOrigin(int origin) {
  if (m_fill_origin == origin) return;
  m_fill_origin = origin;
  SetVerticesDirty();
}

void Image::SetFillAmount(float amount) {
  // Must come before the clamp: NaN fails both of its comparisons, so it would pass through and be
  // stored.
  if (std::isnan(amount)) {
    Debug::LogError("Image on '" + (gameObject() ? gameObject()->name() : std::string("?")) +
                    "': fill amount is not a number; it stays " + std::to_string(m_fill_amount));
    return;
  }
  amount = std::clamp(amount, 0.0f, 1.0f);
  if (m_fill_amount == amount) return;
  m_fill_amount = amount;
  SetVerticesDirty();
}

void Image::SetPreserveAspect(bool value) {
  if (m_preserve_aspect == value) return;
  m_preserve_aspect = value;
  SetVerticesDirty();
}

void Image::OnPopulateMesh(VertexHelper& vh) {
  vh.Clear();
  Rect r = GetPixelAdjustedRect();
  Rect uv{0.0f, 0.0f, 1.0f, 1.0f};
  Sprite* sprite = m_sprite.get();
  if (sprite) {
    // Without a usable texture the coordinates stay 0..1, and the size checks keep zero out of the
    // divisions.
    if (Texture2D* texture = sprite->texture(); texture && texture->width() > 0 && texture->height() > 0) {
      const Rect& s = sprite->rect();
      float w = static_cast<float>(texture->width()), h = static_cast<float>(texture->height());
      uv = {s.x / w, s.y / h, s.width / w, s.height / h};
    }
    const Rect& s = sprite->rect();
    if (m_preserve_aspect && s.width > 0 && s.height > 0 && r.width > 0 && r.height > 0) {
      const float sprite_ratio = s.width / s.height;
      const float rect_ratio = r.width / r.height;
      glm::vec2 pivot = rectTransform() ? rectTransform()->pivot() : glm::vec2(0.5f);
      // A 2:1 sprite in a 100 x 100 rectangle becomes 50 high; pivot.y 0.5 moves it up by 25,
      // pivot.y 0 leaves it at the bottom.
      if (sprite_ratio > rect_ratio) {
        float height = r.width / sprite_ratio;
        r.y += (r.height - height) * pivot.y;
        r.height = height;
      } else {
        float width = r.height * sprite_ratio;
        r.x += (r.width - width) * pivot.x;
        r.width = width;
      }
    }
  }
  if (m_type == Type::Filled) {
    // The helper is already cleared, so returning here leaves an empty mesh.
    if (m_fill_amount <= 0.0f) return;
    const bool horizontal = m_fill_method == FillMethod::Horizontal;
    const bool from_far_side = m_fill_origin == 1;
    // References let the same arithmetic cut either axis.
    float& pos = horizontal ? r.x : r.y;
    float& size = horizontal ? r.width : r.height;
    float& uv_pos = horizontal ? uv.x : uv.y;
    float& uv_size = horizontal ? uv.width : uv.height;
    // Shifts by the full size, so it must precede the scaling below. At width 200 and amount 0.25,
    // x moves by 150 and the width becomes 50. An origin other than 1 acts as 0.
    if (from_far_side) {
      pos += size * (1.0f - m_fill_amount);
      uv_pos += uv_size * (1.0f - m_fill_amount);
    }
    size *= m_fill_amount;
    uv_size *= m_fill_amount;
  }
  vh.AddQuad(r, color(), uv);
}

}  // namespace sandtray
