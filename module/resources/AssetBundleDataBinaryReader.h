#pragma once

#include <string_view>

#include "module/resources/AssetBundleDataReader.h"

namespace sandtray {

// The same set and lookups as AssetBundleDataReader, read from the binary form "ABDB": a name
// table of full names, then records whose full name and dependencies are indices into it. The
// short-name index holds each record's shortName as stored (not lower-cased). A file shorter
// than 4 bytes or without the magic leaves the reader empty; an index outside the table throws
// AssetBundleDataError (Index); a damaged file (a varint longer than 5 bytes or past the end, a
// length or count larger than what remains, a negative count) throws (Damaged), checked before
// anything is allocated for it.
class AssetBundleDataBinaryReader : public AssetBundleDataReader {
 public:
  using AssetBundleDataReader::Read;
  void Read(std::string_view bytes) override;
};

}  // namespace sandtray
