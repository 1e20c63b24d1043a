#pragma once

#include <memory>
#include <string_view>

#include "module/resources/AssetBundleDataReader.h"

namespace sandtray {

enum class AssetBundleDataForm { None, Text, Binary };

// Which reader a whole file's bytes call for: longer than 4 bytes and starting with "ABD", then
// a fourth byte "T" selects the text form and any other the binary form; otherwise None.
AssetBundleDataForm DetectAssetBundleDataForm(std::string_view bytes);

// A new empty reader of the form; null for None.
std::unique_ptr<AssetBundleDataReader> CreateAssetBundleDataReader(AssetBundleDataForm form);

// Detects the form and reads the bytes with its reader: null when the bytes fail the test;
// a damaged file throws AssetBundleDataError as the reader does.
std::unique_ptr<AssetBundleDataReader> ReadAssetBundleData(std::string_view bytes);
// As above for a whole file; a missing or unreadable file throws (File).
std::unique_ptr<AssetBundleDataReader> ReadAssetBundleDataFile(const std::string& path);

}  // namespace sandtray
