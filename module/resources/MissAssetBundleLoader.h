#pragma once

#include "module/resources/AssetBundleManager.h"

namespace sandtray {

// Stands for a pipeline request that no dependency set lists: it fails as soon as it starts
// ("Cant load AB : " + name, handlers receive null). Never cached by the manager.
class MissAssetBundleLoader final : public AssetBundleLoader {
 public:
  void Start() override { Error(); }
};

}  // namespace sandtray
