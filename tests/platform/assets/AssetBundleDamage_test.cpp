#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/BundleArchive.h"
#include "platform/scene/SceneManager.h"
#include "tests/platform/assets/BundleFixture.h"

namespace sandtray {
namespace {

// Every damage to a bundle file is caught: at open for the header and the table (and, in the
// download form, for anything, since its body is checked as it is decompressed), at load for an
// asset's bytes in the run-time form. Nothing crashes and every error names the file.
class AssetBundleDamageTest : public testing::BundleTest {
 protected:
  // Where each table entry starts in the run-time form, then where the table ends.
  std::vector<std::size_t> TableBoundaries() const {
    std::vector<std::size_t> at{BundleArchive::kHeaderSize};
    for (const auto& name : m_names) at.push_back(at.back() + BundleArchive::kEntryFixedSize + name.size());
    return at;
  }

  // Opens `bytes` written to a file; expects null with an error naming the file.
  void ExpectRefused(const std::vector<std::uint8_t>& bytes, const std::string& what) {
    const auto path = m_root / "damaged.bundle";
    WriteBytes(path, bytes);
    logs.clear();
    AssetBundle* bundle = AssetBundle::LoadFromFile(path.string());
    EXPECT_EQ(bundle, nullptr) << what;
    if (bundle) bundle->Unload(true);
    EXPECT_TRUE(Logged(LogType::Error, "AssetBundle: '" + path.string() + "' ")) << what;
    logs.clear();
    EXPECT_EQ(AssetBundle::LoadFromMemory(bytes), nullptr) << what;
    EXPECT_TRUE(Logged(LogType::Error, "AssetBundle: '<memory>' ")) << what;
  }

  const std::vector<std::string> m_names = {"UI/lumo",         "blob",           "Textures/wood",
                                            "UI/Loading",      "UI/LoadingAtlas", "Materials/Sand",
                                            "Focus/career",    "Prefabs/Crate",  "Scenes/Main"};
};

TEST_F(AssetBundleDamageTest, TruncationAtEveryHeaderAndTableBoundaryIsRefused) {
  const auto runtime = Sample().ToBytes(BundleForm::Runtime);
  const auto download = Sample().ToBytes(BundleForm::Download);
  std::vector<std::size_t> cuts = {0, 1, 7, 8, 9, 12, 16, 24, 32, 40, 48, 56, 63};
  for (std::size_t at : TableBoundaries()) cuts.insert(cuts.end(), {at, at + 1, at + 2, at + 4, at + 12, at + 20});
  for (std::size_t cut : cuts) {
    if (cut < runtime.size()) ExpectRefused({runtime.begin(), runtime.begin() + cut}, "run-time form cut at " + std::to_string(cut));
    if (cut < download.size()) ExpectRefused({download.begin(), download.begin() + cut}, "download form cut at " + std::to_string(cut));
  }
  ExpectRefused({runtime.begin(), runtime.end() - 1}, "run-time form without its last byte");
  ExpectRefused({download.begin(), download.end() - 1}, "download form without its last byte");
}

TEST_F(AssetBundleDamageTest, EveryFlippedHeaderOrTableByteIsRefusedAtOpen) {
  const auto runtime = Sample().ToBytes(BundleForm::Runtime);
  const std::size_t table_end = TableBoundaries().back();
  for (std::size_t at = 0; at < table_end; ++at) {
    auto damaged = runtime;
    damaged[at] ^= 0x20;
    ExpectRefused(damaged, "run-time form, byte " + std::to_string(at) + " flipped");
  }
}

TEST_F(AssetBundleDamageTest, EveryFlippedByteOfTheDownloadFormIsRefusedOrChangesNothing) {
  const auto download = Sample().ToBytes(BundleForm::Download);
  const auto original = Sample().ToBytes(BundleForm::Runtime);
  for (std::size_t at = 0; at < download.size(); ++at) {
    auto damaged = download;
    damaged[at] ^= 0x04;
    const std::string what = "download form, byte " + std::to_string(at) + " flipped";
    const auto path = m_root / "damaged.bundle";
    WriteBytes(path, damaged);
    logs.clear();
    Ref<AssetBundle> bundle = AssetBundle::LoadFromFile(path.string());
    if (!bundle) {
      EXPECT_TRUE(Logged(LogType::Error, "AssetBundle: '" + path.string() + "' ")) << what;
      continue;
    }
    // A few bits of a compressed stream (unused code-table bits) change nothing it decodes to:
    // then the bundle must be the original, and so is what it converts to.
    auto op = AssetBundle::RecompressAssetBundleAsync(path.string(), (m_root / "converted.bundle").string());
    ASSERT_TRUE(RunUntil([&] { return op->isDone(); }));
    EXPECT_TRUE(op->success()) << what << ": " << op->error();
    EXPECT_EQ(ReadBytes(m_root / "converted.bundle"), original) << what;
    bundle->Unload(true);
  }
}

TEST_F(AssetBundleDamageTest, AFlippedAssetByteFailsThatAssetOnlyWhenLoaded) {
  const auto runtime = Sample().ToBytes(BundleForm::Runtime);
  const std::size_t payload = TableBoundaries().back();
  // The payload holds the assets back to back in table order; the sizes come from the table.
  std::size_t at = payload;
  std::vector<std::size_t> starts;
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0, entry = BundleArchive::kHeaderSize; i < m_names.size(); ++i) {
    std::uint64_t size = 0;
    for (int b = 0; b < 8; ++b) size |= std::uint64_t{runtime[entry + 12 + b]} << (8 * b);
    sizes.push_back(size);
    starts.push_back(at);
    at += size;
    entry += BundleArchive::kEntryFixedSize + m_names[i].size();
  }
  ASSERT_EQ(at, runtime.size());

  for (std::size_t i = 0; i < m_names.size(); ++i) {
    auto damaged = runtime;
    damaged[starts[i] + sizes[i] / 2] ^= 0x01;
    const auto path = m_root / ("asset" + std::to_string(i) + ".bundle");
    WriteBytes(path, damaged);
    logs.clear();
    AssetBundle* bundle = AssetBundle::LoadFromFile(path.string());
    ASSERT_NE(bundle, nullptr) << m_names[i];
    for (std::size_t j = 0; j < m_names.size(); ++j) {
      if (m_names[j] == "Scenes/Main") continue;
      Object* asset = bundle->LoadAsset(m_names[j]);
      // An atlas cannot be built without its image; a material or a prefab goes without the
      // damaged texture (with a warning).
      const bool built_on_damage = m_names[i] == "UI/Loading" && m_names[j] == "UI/LoadingAtlas";
      if (i == j) {
        EXPECT_EQ(asset, nullptr) << m_names[i];
      } else if (!built_on_damage) {
        EXPECT_NE(asset, nullptr) << m_names[j] << " with " << m_names[i] << " damaged";
      }
    }
    const bool scene_damaged = m_names[i] == "Scenes/Main";
    EXPECT_EQ(SceneManager::LoadScene("Main"), !scene_damaged) << m_names[i];
    EXPECT_TRUE(Logged(LogType::Error, "AssetBundle: '" + path.string() + "' asset \"" + m_names[i] +
                                           "\" is damaged (checksum mismatch)"))
        << m_names[i];
    bundle->Unload(true);
  }
}

}  // namespace
}  // namespace sandtray
