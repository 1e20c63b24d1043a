/*
 * Chooses a reader from a file's first four bytes and runs it over the whole content. Detection,
 * creation and reading are separate steps, so the file variant only has to load the bytes and pass
 * them on.
 */
#include "module/resources/AssetBundleDataForm.h"

#include "module/resources/AssetBundleDataBinaryReader.h"

namespace sandtray {

AssetBundleDataForm DetectAssetBundleDataForm(std::string_view bytes) {
  // The size test comes first, which makes bytes[3] valid; exactly four bytes, a bare "ABDT",
  // count as None.
  if (bytes.size() <= 4 || !bytes.starts_with("ABD")) return AssetBundleDataForm::None;
  return bytes[3] == 'T' ? AssetBundleDataForm::Text : AssetBundleDataForm::Binary;
}

std::unique_ptr<AssetBundleDataReader> CreateAssetBundleDataReader(AssetBundleDataForm form) {
  switch (form) {
    case AssetBundleDataForm::Text: return std::make_unique<AssetBundleDataReader>();
    case AssetBundleDataForm::Binary: return std::make_unique<AssetBundleDataBinaryReader>();
    case AssetBundleDataForm::None: break;
  }
  return nullptr;
}

std::unique_ptr<AssetBundleDataReader> ReadAssetBundleData(std::string_view bytes) {
  auto reader = CreateAssetBundleDataReader(DetectAssetBundleDataForm(bytes));
  if (reader) reader->Read(bytes);
  return reader;
}

std::unique_ptr<AssetBundleDataReader> ReadAssetBundleDataFile(const std::string& path) {
  return ReadAssetBundleData(AssetBundleDataReader::ReadFileBytes(path));
}

}  // namespace sandtray
