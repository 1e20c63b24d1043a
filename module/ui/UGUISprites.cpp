/*
 * Turns the sprite list from the scene content into a map by name at the first lookup and answers
 * later lookups from that map.
 */
#include "module/ui/UGUISprites.h"

#include "platform/runtime/Debug.h"

namespace sandtray {

SANDTRAY_REGISTER(UGUISprites) {
  t.Field("m_spritesList", &UGUISprites::m_spritesList);
  t.Method("Get", &UGUISprites::Get);
}

// The map is created before the loop, so even an empty list counts as built and Build runs once.
void UGUISprites::Build() {
  m_dicSprites.emplace();
  for (const Ref<Sprite>& sprite : m_spritesList) {
    if (!sprite) {
      Debug::LogError("UGUISprites Exist Null Sprite!!! Please Check!!!");
      continue;
    }
    if (!m_dicSprites->try_emplace(sprite->name(), sprite).second)
      Debug::LogError("Contain Same Name Sprite : " + sprite->name());
  }
  m_spritesList.clear();
}

Sprite* UGUISprites::Get(const std::string& spriteName) {
  if (!m_dicSprites) Build();
  auto found = m_dicSprites->find(spriteName);
  Sprite* sprite = found == m_dicSprites->end() ? nullptr : found->second.get();
  if (sprite == nullptr) Debug::LogWarning("The Sprite : " + spriteName + " Is Not Exist");
  return sprite;
}

}  // namespace sandtray
