/*
 * Turns atlas and sprite names into loaded objects. Each lookup asks Resources for the bare name,
 * then the asset cache for the name with a file extension added, and the public entry points log a
 * warning when both come back null. FindAtlas stays silent so that its two callers can each word
 * the miss in their own way.
 */
#include "module/resources/SpriteAtlasManager.h"

#include "module/resources/LoadAssetBundleManager.h"
#include "platform/assets/Resources.h"
#include "platform/runtime/Debug.h"

namespace sandtray {

SANDTRAY_REGISTER(SpriteAtlasManager) {}

Object* SpriteAtlasManager::FromBundles(const std::string& assetName, const TypeInfo& type) {
  LoadAssetBundleManager* cache = LoadAssetBundleManager::Instance();
  return cache ? cache->TryLoad(assetName, type) : nullptr;
}

SpriteAtlas* SpriteAtlasManager::FindAtlas(const std::string& atlasName) {
  if (auto* atlas = Resources::Load<SpriteAtlas>(atlasName)) return atlas;
  // The cast gives null for a null answer and also for an asset of another type, so both count as
  // a miss.
  return dynamic_cast<SpriteAtlas*>(FromBundles(atlasName + ".spriteatlas", SpriteAtlas::StaticType()));
}

SpriteAtlas* SpriteAtlasManager::LoadAtlas(const std::string& atlasName) {
  SpriteAtlas* atlas = FindAtlas(atlasName);
  if (atlas == nullptr) Debug::LogWarning("*****The atlas : " + atlasName + ", is not found!!!*******");
  return atlas;
}

Sprite* SpriteAtlasManager::Load(const std::string& atlasName, const std::string& spriteName) {
  // A missing atlas is reported here with both names.
  SpriteAtlas* atlas = FindAtlas(atlasName);
  Sprite* sprite = atlas ? atlas->GetSprite(spriteName) : nullptr;
  if (sprite == nullptr)
    Debug::LogWarning("*****The atlas : " + atlasName + ",sprite : " + spriteName + ", is not found!!!*******");
  return sprite;
}

Sprite* SpriteAtlasManager::Load(const std::string& spriteName) {
  if (auto* sprite = Resources::Load<Sprite>(spriteName)) return sprite;
  // For "icon" the cache is asked for "icon.png", then "icon.jpg"; the first answer that is a
  // Sprite wins.
  for (const char* extension : {".png", ".jpg"})
    if (auto* sprite = dynamic_cast<Sprite*>(FromBundles(spriteName + extension, Sprite::StaticType()))) return sprite;
  Debug::LogWarning("*****The sprite : " + spriteName + ", is not found!!!*******");
  return nullptr;
}

}  // namespace sandtray
