#pragma once

#include "platform/assets/AssetBundle.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {

// Operations added to engine bundles.
class ExtendAssetBundle {
 public:
  // The bundle's first asset (first name of its asset list) loaded synchronously as `type`;
  // null for a null or empty bundle, or when that asset cannot give the type.
  static Object* LoadAsset(AssetBundle* ab, const TypeInfo& type);
  template <class T>
  static T* LoadAsset(AssetBundle* ab) {
    return dynamic_cast<T*>(LoadAsset(ab, T::StaticType()));
  }
};

}  // namespace sandtray
