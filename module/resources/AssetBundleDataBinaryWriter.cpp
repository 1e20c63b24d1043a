/*
 * Appends a dependency set to a string in the binary form, built from small encoders for integers,
 * varints and strings. Save first gives every name a table index, then writes the magic, the table
 * and the records, which refer to names by those indices.
 */
#include "module/resources/AssetBundleDataBinaryWriter.h"

#include <limits>
#include <string_view>
#include <unordered_map>

namespace sandtray {

void AssetBundleDataBinaryWriter::PutInt(std::string& out, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// Seven bits go out per byte, lowest first, and a set top bit means more follow: 300 becomes AC
// 02. Zero still writes one byte.
void AssetBundleDataBinaryWriter::PutVarint(std::string& out, std::uint32_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

void AssetBundleDataBinaryWriter::PutString(std::string& out, std::string_view value) {
  if (value.size() > std::numeric_limits<std::int32_t>::max())
    throw AssetBundleDataError(AssetBundleDataError::Kind::Format, "dependency record field too long to write");
  PutVarint(out, static_cast<std::uint32_t>(value.size()));
  out += value;
}

void AssetBundleDataBinaryWriter::Save(std::string& out, std::span<const AssetBundleData* const> data) const {
  std::vector<std::string_view> names;
  // The keys view strings inside the records, which must stay unchanged during the call.
  std::unordered_map<std::string_view, std::int32_t> index;
  auto indexOf = [&](std::string_view name) {
    auto [it, added] = index.try_emplace(name, static_cast<std::int32_t>(names.size()));
    if (added) names.push_back(name);
    return it->second;
  };
  // Both passes must finish before the table is written, since its count comes first; they also
  // make every later index.at succeed.
  for (const AssetBundleData* record : data) indexOf(record->fullName);
  for (const AssetBundleData* record : data)
    for (auto& dependency : record->dependencies) indexOf(dependency);

  out += "ABDB";
  PutInt(out, static_cast<std::int32_t>(names.size()));
  for (auto name : names) PutString(out, name);
  for (const AssetBundleData* record : data) {
    PutString(out, record->debugName);
    PutInt(out, index.at(record->fullName));
    PutString(out, record->shortName);
    PutString(out, record->hash);
    PutInt(out, static_cast<std::int32_t>(record->compositeType));
    PutInt(out, static_cast<std::int32_t>(record->dependencies.size()));
    for (auto& dependency : record->dependencies) PutInt(out, index.at(dependency));
  }
}

}  // namespace sandtray
