#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleDataError.h"

namespace sandtray {

// Writes a dependency set in the text form "ABDT": the records in the order given, each as its
// debugName, fullName, shortName, hash, kind and dependency count in decimal, the dependencies,
// and the separator line. No byte-order mark; lines end with LF.
class AssetBundleDataWriter {
 public:
  virtual ~AssetBundleDataWriter() = default;

  // Creates or replaces the file at `path` as a whole (never half-written). File errors throw
  // AssetBundleDataError (File) naming the path; the old file then stays as it was.
  void Save(const std::string& path, std::span<const AssetBundleData* const> data) const;
  void Save(const std::string& path, const std::vector<AssetBundleData>& data) const;
  // Writes the form to the stream; a failed stream throws (File).
  void Save(std::ostream& stream, std::span<const AssetBundleData* const> data) const;
  // Appends the form's bytes to `out`.
  virtual void Save(std::string& out, std::span<const AssetBundleData* const> data) const;

  // Pointers to the elements, for the overloads above.
  static std::vector<const AssetBundleData*> Pointers(const std::vector<AssetBundleData>& data);
};

}  // namespace sandtray
