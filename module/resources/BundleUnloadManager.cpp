/*
 * Unloads all asset bundles when its scene object wakes.
 */
#include "module/resources/BundleUnloadManager.h"

#include "platform/assets/AssetBundle.h"

namespace sandtray {

SANDTRAY_REGISTER(BundleUnloadManager) {}

// Passing `true` also unloads the objects that came from the bundles.
void BundleUnloadManager::Awake() { AssetBundle::UnloadAllAssetBundles(true); }

}  // namespace sandtray
