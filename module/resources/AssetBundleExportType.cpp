/*
 * Converts export kinds to their names and back; parsing compares against ToString's own results,
 * so the spellings stand in one switch, and a new kind must join both that switch and the parser's
 * list.
 */
#include "module/resources/AssetBundleExportType.h"

namespace sandtray {

std::string_view ToString(AssetBundleExportType type) {
  switch (type) {
    case AssetBundleExportType::Asset: return "Asset";
    case AssetBundleExportType::Root: return "Root";
    case AssetBundleExportType::RootAsset: return "RootAsset";
    case AssetBundleExportType::Standalone: return "Standalone";
  }
  return "";
}

std::optional<AssetBundleExportType> ParseAssetBundleExportType(std::string_view name) {
  for (auto type : {AssetBundleExportType::Asset, AssetBundleExportType::Root, AssetBundleExportType::RootAsset,
                    AssetBundleExportType::Standalone})
    if (ToString(type) == name) return type;
  return std::nullopt;
}

}  // namespace sandtray
