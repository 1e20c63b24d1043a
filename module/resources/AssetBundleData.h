#pragma once

#include <string>
#include <vector>

#include "module/resources/AssetBundleExportType.h"

namespace sandtray {

// The record of one bundle in a dependency file. The key of every bundle operation is fullName.
struct AssetBundleData {
  // Name under which scripts ask for the bundle.
  std::string shortName;
  // The bundle's file name (BundleFullName of its main asset's path); the record's key.
  std::string fullName;
  // Content hash of the bundle's file; two records describe the same bytes when equal.
  std::string hash;
  // Source path of the bundle's main asset, "/"-separated.
  std::string debugName;
  AssetBundleExportType compositeType = AssetBundleExportType::Asset;
  // Full names of the bundles this one depends on directly, in file order.
  std::vector<std::string> dependencies;

  // Run time only, set by AssetBundleDataReader::Analyze: the records of `dependencies` in the
  // same order, null where a name is not in the reader. The pointers are owned by the reader
  // that read this record and stay valid as long as it lives.
  bool isAnalyzed = false;
  std::vector<AssetBundleData*> dependList;

  // The stored fields (not the run-time links) are equal.
  bool SameFields(const AssetBundleData& other) const;
};

}  // namespace sandtray
