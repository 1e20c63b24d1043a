/*
 * Checks which assets the bundle writer takes and that the bytes it makes can be read back. Assets
 * are added in memory, ToBytes or Write turns them into one of the two forms, and AssetBundle
 * opens the result for comparison. A refused call returns false, puts its reason in error() and
 * keeps the assets added before. Open bundles are shared state, so a test unloads one before it
 * opens the same contents again.
 */
#include "platform/assets/AssetBundleWriter.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/assets/AssetBundle.h"
#include "platform/assets/TextAsset.h"
#include "tests/platform/assets/BundleFixture.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

using AssetBundleWriterTest = testing::BundleTest;

struct RefusedName {
  const char* label;
  std::string name;
  const char* message;
};

TEST_F(AssetBundleWriterTest, RefusesBadNamesAndAddsNothing) {
  // The length 3 keeps the NUL inside the second name; built from the bare literal, the string
  // would end there and be the acceptable name "a". The third name is one byte over the limit of
  // 65535.
  const RefusedName cases[] = {
      {"empty", "", "needs a name"},
      {"NUL", std::string("a\0b", 3), "may not hold a NUL"},
      {"too long", std::string(65536, 'x'), "is longer than 65535 bytes"},
      {"taken", "UI/lumo", "already holds an asset \"UI/lumo\""},
  };
  for (const auto& c : cases) {
    AssetBundleWriter w;
    // A first asset gives the "taken" case something to collide with, and lets a count of 1 show
    // that the refused one left no trace.
    ASSERT_TRUE(w.Add("UI/lumo", AssetFormat::Text, "x"));
    EXPECT_FALSE(w.Add(c.name, AssetFormat::Text, "y")) << c.label;
    EXPECT_THAT(w.error(), HasSubstr(c.message)) << c.label;
    EXPECT_EQ(w.assetCount(), 1u) << c.label;
    AssetBundle* bundle = AssetBundle::LoadFromMemory(w.ToBytes(BundleForm::Runtime));
    ASSERT_NE(bundle, nullptr);
    EXPECT_THAT(bundle->GetAllAssetNames(), ElementsAre("UI/lumo")) << c.label;
    // The contents are the same in all four rounds, so a bundle left open would make the next
    // round's LoadFromMemory refuse them.
    bundle->Unload(true);
  }
  AssetBundleWriter w;
  EXPECT_TRUE(w.Add(std::string(65535, 'x'), AssetFormat::Text, "longest name"));
}

TEST_F(AssetBundleWriterTest, AddsFilesAsTheyAre) {
  const auto source = m_root / "script.lua";
  testing::WriteFile(source, "return 1");
  AssetBundleWriter w;
  ASSERT_TRUE(w.AddFile("Lua/main", AssetFormat::Text, source.string())) << w.error();
  const std::string missing = (m_root / "none.png").string();
  EXPECT_FALSE(w.AddFile("Textures/none", AssetFormat::Image, missing));
  EXPECT_THAT(w.error(), HasSubstr("cannot read '" + missing + "' for asset \"Textures/none\""));
  EXPECT_EQ(w.assetCount(), 1u);
  AssetBundle* bundle = AssetBundle::LoadFromMemory(w.ToBytes(BundleForm::Download));
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("Lua/main")->text(), "return 1");
}

TEST_F(AssetBundleWriterTest, WritesAtomicallyAndReportsWhereItCannot) {
  const auto path = m_root / "out" / "scene_1";
  std::filesystem::create_directories(path.parent_path());
  testing::WriteFile(path, "an older, longer file that is replaced as a whole");
  AssetBundleWriter w = Sample();
  ASSERT_TRUE(w.Write(path.string(), BundleForm::Download)) << w.error();
  EXPECT_EQ(ReadBytes(path), w.ToBytes(BundleForm::Download));
  EXPECT_THAT(Listing(path.parent_path()), ElementsAre("scene_1")) << "no temporary file left";

  const std::string nowhere = (m_root / "missing" / "scene_1").string();
  EXPECT_FALSE(w.Write(nowhere, BundleForm::Runtime));
  EXPECT_THAT(w.error(), HasSubstr("cannot write '" + nowhere + "'"));
  // Write does not create the missing parent directory on its way to failing.
  EXPECT_FALSE(std::filesystem::exists(m_root / "missing"));
}

TEST_F(AssetBundleWriterTest, BothFormsHoldTheSameContents) {
  AssetBundleWriter w;
  std::string text;
  // i % 7 gives seven different lines of 19 bytes, so the text is 2000 * 19 = 38000 bytes of
  // repetition, which compresses far below the quarter asked for.
  for (int i = 0; i < 2000; ++i) text += "sand tray figure " + std::to_string(i % 7) + "\n";
  ASSERT_TRUE(w.Add("notes", AssetFormat::Text, text));
  ASSERT_TRUE(w.Add("empty", AssetFormat::Bytes, ""));
  const auto download = w.ToBytes(BundleForm::Download);
  const auto runtime = w.ToBytes(BundleForm::Runtime);
  EXPECT_LT(download.size(), runtime.size() / 4) << "text compresses";
  Ref<AssetBundle> a = AssetBundle::LoadFromMemory(download);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->contentChecksum(), w.contentChecksum());
  EXPECT_EQ(a->LoadAsset<TextAsset>("notes")->text(), text);
  EXPECT_EQ(a->LoadAsset<TextAsset>("empty")->size(), 0u);
  // Both forms have the same contents, so the first bundle has to go before the second can open.
  a->Unload(false);
  Ref<AssetBundle> b = AssetBundle::LoadFromMemory(runtime);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->contentChecksum(), w.contentChecksum());
  EXPECT_EQ(b->LoadAsset<TextAsset>("notes")->text(), text);

  AssetBundleWriter none;
  Ref<AssetBundle> empty = AssetBundle::LoadFromMemory(none.ToBytes(BundleForm::Download));
  ASSERT_TRUE(empty) << "a bundle without assets is a valid bundle";
  EXPECT_TRUE(empty->GetAllAssetNames().empty());
  EXPECT_EQ(empty->mainAsset(), nullptr);
}

}  // namespace
}  // namespace sandtray
