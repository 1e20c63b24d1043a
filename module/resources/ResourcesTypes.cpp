#include "module/resources/AssetBundleManager.h"
#include "module/resources/BundleUnloadManager.h"
#include "module/resources/LoadAssetBundleManager.h"
#include "module/resources/SpriteAtlasManager.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// Builds every registered type of this folder, so that documents and scripts find them by name.
// A new type of the folder joins this list (tests/layout checks that none is missing). The
// dependency file classes are plain classes and register nothing.
void RegisterResourcesTypes() { RegisterTypes<AssetBundleManager, BundleUnloadManager, LoadAssetBundleManager, SpriteAtlasManager>(); }

}  // namespace sandtray
