#include "platform/assets/AssetBundle.h"
#include "platform/assets/DataAsset.h"
#include "platform/assets/Material.h"
#include "platform/assets/RenderTexture.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing).
void RegisterAssetTypes() {
  RegisterTypes<TextAsset,
                Texture2D,
                RenderTexture,
                Sprite,
                SpriteAtlas,
                Material,
                DataAsset,
                AssetBundle>();
}

}  // namespace sandtray
