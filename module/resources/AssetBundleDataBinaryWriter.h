#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "module/resources/AssetBundleDataWriter.h"

namespace sandtray {

// Writes a dependency set in the binary form "ABDB". The name table holds every full name and
// every dependency name once, in order of first appearance (records first, then their
// dependencies), so AssetBundleDataBinaryReader reads back the same records as the text form of
// the same list, except that the short-name index holds each shortName as stored.
class AssetBundleDataBinaryWriter : public AssetBundleDataWriter {
 public:
  using AssetBundleDataWriter::Save;
  void Save(std::string& out, std::span<const AssetBundleData* const> data) const override;

  // The form's pieces: a little-endian 32-bit signed integer, an unsigned base-128 varint (least
  // significant 7 bits first), a string as its byte length's varint and the bytes.
  static void PutInt(std::string& out, std::int32_t value);
  static void PutVarint(std::string& out, std::uint32_t value);
  static void PutString(std::string& out, std::string_view value);
};

}  // namespace sandtray
