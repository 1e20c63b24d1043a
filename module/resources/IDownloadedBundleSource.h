#pragma once

#include <memory>
#include <string>

namespace sandtray {

struct AssetBundleData;

// What the resource update knows about downloaded bundles, asked by the bundle manager (which
// copy of a bundle to open) and the asset cache (which record answers a short name).
//
// The update manager implements it and installs itself with
// AssetBundleManager::SetDownloadedBundleSource; without one the shipped set answers alone:
// no bundle loads from the cache directory, and short names are looked up in the shipped set.
class IDownloadedBundleSource {
 public:
  virtual ~IDownloadedBundleSource() = default;
  // True when the bundle `fullName` must be loaded from the bundle cache directory.
  virtual bool IsLoadDownloadAB(const std::string& fullName) = 0;
  // The current record for `shortName`; null when no set knows it.
  virtual std::shared_ptr<const AssetBundleData> GetAssetBundleInfoByShortName(const std::string& shortName) = 0;
};

}  // namespace sandtray
