#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace sandtray {

// How a bundle was exported. Files store the value as a 32-bit integer; a value outside the four
// named ones is kept as read (the readers do not judge it).
enum class AssetBundleExportType : std::int32_t {
  Asset = 1,
  Root = 2,
  RootAsset = 3,
  Standalone = 4,
};

// "Asset", "Root", "RootAsset", "Standalone"; "" for any other value (print the number then).
std::string_view ToString(AssetBundleExportType type);
// The kind named `name` (exact spelling of ToString), or nothing.
std::optional<AssetBundleExportType> ParseAssetBundleExportType(std::string_view name);

}  // namespace sandtray
