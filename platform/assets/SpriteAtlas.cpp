/*
 * Keeps the sprites in the order they were added and finds them through a map from name to list
 * index. A sprite destroyed elsewhere leaves a null slot, which keeps the other indexes right and
 * which the listing and counting methods skip.
 */
#include "platform/assets/SpriteAtlas.h"

#include "platform/runtime/Debug.h"

namespace sandtray {

bool SpriteAtlas::AddSprite(Sprite* sprite) {
  if (sprite == nullptr) return false;
  if (m_by_name.contains(sprite->name())) {
    Debug::LogWarning("SpriteAtlas " + name() + ": a sprite named \"" + sprite->name() + "\" is already present");
    Object::DestroyImmediate(sprite);
    return false;
  }
  // The index is the list's size before the append, so this line must come before emplace_back.
  m_by_name.emplace(sprite->name(), m_sprites.size());
  m_sprites.emplace_back(sprite);
  return true;
}

Sprite* SpriteAtlas::GetSprite(std::string_view sprite_name) const {
  auto it = m_by_name.find(sprite_name);
  return it == m_by_name.end() ? nullptr : m_sprites[it->second].get();
}

std::vector<Sprite*> SpriteAtlas::GetSprites() const {
  std::vector<Sprite*> out;
  out.reserve(m_sprites.size());
  for (const auto& sprite : m_sprites)
    if (sprite) out.push_back(sprite.get());
  return out;
}

std::size_t SpriteAtlas::spriteCount() const {
  std::size_t count = 0;
  for (const auto& sprite : m_sprites) count += sprite ? 1 : 0;
  return count;
}

void SpriteAtlas::OnObjectDestroy() {
  // Emptying the members first means the atlas no longer refers to sprites while they are being
  // destroyed.
  std::vector<Ref<Sprite>> sprites;
  sprites.swap(m_sprites);
  m_by_name.clear();
  for (auto& sprite : sprites)
    if (sprite) Object::DestroyImmediate(sprite.get());
}

SANDTRAY_REGISTER(SpriteAtlas) {}

}  // namespace sandtray
