#pragma once

#include <string>

#include "platform/runtime/AsyncOperation.h"
#include "platform/scene/Object.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {

class AssetBundle;

// Loading one asset of a bundle in the frame loop (AssetBundle::LoadAssetAsync): the asset is
// made on the main thread in the operations step, and the request completes in that step.
class AssetBundleRequest final : public AsyncOperation {
 public:
  // `type` null: the asset's own type.
  AssetBundleRequest(AssetBundle* bundle, std::string name, const TypeInfo* type);

  // Null until done, and when the asset could not be loaded (see AssetBundle::LoadAsset).
  Object* asset() const { return m_asset.get(); }
  template <class T>
  T* GetAsset() const {
    return dynamic_cast<T*>(asset());
  }
  const std::string& assetName() const { return m_name; }

 private:
  void Advance() override;

  Ref<AssetBundle> m_bundle;
  const std::string m_name;
  const TypeInfo* m_type;
  Ref<Object> m_asset;
};

}  // namespace sandtray
