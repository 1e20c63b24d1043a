#pragma once

#include <string>

#include "module/core/SingletonBehaviour.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Finds sprite atlases and sprites: first among the resources built into the application
// (Resources), then in the bundles through the asset cache ("<atlas>.spriteatlas",
// "<sprite>.png", then "<sprite>.jpg"). Nothing is remembered here. A miss is a warning with
// the names; the probes of the bundles themselves log nothing. Main thread only.
class SpriteAtlasManager final : public SingletonBehaviour<SpriteAtlasManager> {
  SANDTRAY_TYPE(SpriteAtlasManager, SingletonBehaviour<SpriteAtlasManager>)

 public:
  SpriteAtlasManager() = default;

  // The sprite `spriteName` of the atlas `atlasName`; null, with the warning
  // "*****The atlas : {0},sprite : {1}, is not found!!!*******", when either is missing.
  static Sprite* Load(const std::string& atlasName, const std::string& spriteName);
  // A loose sprite; null, with "*****The sprite : {0}, is not found!!!*******", when none.
  static Sprite* Load(const std::string& spriteName);
  // The atlas; null, with "*****The atlas : {0}, is not found!!!*******", when none.
  static SpriteAtlas* LoadAtlas(const std::string& atlasName);

 private:
  // The atlas from the resources, else from the bundles; null without logging.
  static SpriteAtlas* FindAtlas(const std::string& atlasName);
  // The asset cache's answer for `assetName`, without logging an unknown name.
  static Object* FromBundles(const std::string& assetName, const TypeInfo& type);
};

}  // namespace sandtray
