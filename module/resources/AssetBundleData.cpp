#include "module/resources/AssetBundleData.h"

namespace sandtray {

bool AssetBundleData::SameFields(const AssetBundleData& other) const {
  return shortName == other.shortName && fullName == other.fullName && hash == other.hash &&
         debugName == other.debugName && compositeType == other.compositeType && dependencies == other.dependencies;
}

}  // namespace sandtray
