#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/assets/Sprite.h"
#include "platform/assets/Texture2D.h"
#include "platform/scene/Object.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Named sprites cut from one texture. Sprite names are any UTF-8 text and are matched exactly.
//
// The atlas owns the sprites added to it: they are destroyed with the atlas. GetSprite returns
// the atlas's own sprite (not a copy).
class SpriteAtlas final : public Object {
  SANDTRAY_TYPE(SpriteAtlas, Object)

 public:
  SpriteAtlas() = default;

  // Takes ownership of `sprite`, found later by its name. A second sprite with a name already
  // present is refused (false, with a warning) and destroyed at once.
  bool AddSprite(Sprite* sprite);

  // The sprite named `name`, or null.
  Sprite* GetSprite(std::string_view name) const;
  // Living sprites, in the order they were added.
  std::vector<Sprite*> GetSprites() const;
  std::size_t spriteCount() const;

  Texture2D* texture() const { return m_texture.get(); }
  void SetTexture(Texture2D* texture) { m_texture = texture; }

 protected:
  void OnObjectDestroy() override;

 private:
  Ref<Texture2D> m_texture;
  std::vector<Ref<Sprite>> m_sprites;
  std::map<std::string, std::size_t, std::less<>> m_by_name;  // index into m_sprites
};

}  // namespace sandtray
