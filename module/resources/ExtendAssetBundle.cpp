/*
 * Takes the first listed asset out of a bundle, after ruling out null and an empty list.
 */
#include "module/resources/ExtendAssetBundle.h"

namespace sandtray {

Object* ExtendAssetBundle::LoadAsset(AssetBundle* ab, const TypeInfo& type) {
  if (ab == nullptr) return nullptr;
  const std::vector<std::string> names = ab->GetAllAssetNames();
  if (names.empty()) return nullptr;
  return ab->LoadAsset(names.front(), type);
}

}  // namespace sandtray
