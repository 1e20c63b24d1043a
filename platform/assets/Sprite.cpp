/*
 * Builds sprites from a texture and a pixel rectangle. Create checks both before it makes an
 * object, so a refused call leaves nothing behind to destroy.
 */
#include "platform/assets/Sprite.h"

#include <fmt/format.h>

#include "platform/runtime/Debug.h"

namespace sandtray {

bool Sprite::RectFits(const Rect& rect, int texture_width, int texture_height) {
  // The far edges may touch the border: in a texture 64 wide, x 32 with width 32 fits, width 33
  // does not. A NaN fails every comparison and so is refused.
  return rect.width > 0 && rect.height > 0 && rect.x >= 0 && rect.y >= 0 && rect.x + rect.width <= texture_width &&
         rect.y + rect.height <= texture_height;
}

Sprite* Sprite::Create(Texture2D* texture, const Rect& rect, const glm::vec2& pivot, float pixels_per_unit) {
  if (texture == nullptr) {
    Debug::LogError("Sprite.Create: no texture");
    return nullptr;
  }
  if (!RectFits(rect, texture->width(), texture->height())) {
    Debug::LogError(fmt::format(
        "Sprite.Create: the rectangle ({}, {}, {}, {}) is empty or leaves texture {} of {} x {}", rect.x, rect.y,
        rect.width, rect.height, texture->name(), texture->width(), texture->height()));
    return nullptr;
  }
  auto* sprite = Object::New<Sprite>();
  sprite->m_texture = texture;
  sprite->m_rect = rect;
  sprite->m_pivot = pivot;
  sprite->m_pixels_per_unit = pixels_per_unit;
  return sprite;
}

SANDTRAY_REGISTER(Sprite) {}

}  // namespace sandtray
