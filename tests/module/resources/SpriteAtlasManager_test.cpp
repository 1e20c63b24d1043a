/*
 * Checks where sprites and atlases are looked up: in the package's resources first and then in
 * bundles, with a single warning when neither has them. The fixture can put atlases of one name in
 * both places with different sprites, so the sprites found tell which source answered. Resources
 * and bundles are written before Start, which ships the records and waits for the bundle manager
 * to read them. The last test stands apart and opens a bundle file directly to see which of its
 * assets is taken.
 */
#include <string>

#include <gtest/gtest.h>

#include "module/resources/ExtendAssetBundle.h"
#include "module/resources/SpriteAtlasManager.h"
#include "platform/assets/TextAsset.h"
#include "tests/module/resources/BundleFixture.h"

namespace sandtray::testing {
namespace {

class SpriteAtlasManagerTest : public BundleTest {
 protected:
  // An atlas of one texture with the sprites "a" and "b", in the package's resources.
  void ShipResourceAtlas(const std::string& name) {
    // The sheet is 8 x 8 so that both 4 x 4 rects, at (0, 0) and (4, 4), lie inside it.
    WriteFile(package() / "Resources" / "UI" / "sheet.png", Image(".png", 8, 8));
    WriteFile(package() / "Resources" / (name + ".atlas.json"),
              R"({"texture": "UI/sheet", "sprites": [{"name": "a", "rect": [0, 0, 4, 4]}, {"name": "b", "rect": [4, 4, 4, 4]}]})");
  }
  // A bundle "<name>.spriteatlas" whose main asset is an atlas with the sprites "a" and "c".
  void AddBundleAtlas(const std::string& name) {
    // Built by hand instead of with Add, which puts one asset into a bundle: this one needs the
    // atlas and the image that its "texture" entry names. The atlas goes in first, as the main
    // asset.
    AssetBundleData record;
    const std::string path = "Art/" + name + ".spriteatlas";
    record.debugName = path;
    record.fullName = BundleFullName(path);
    record.shortName = ToLowerAscii(name + ".spriteatlas");
    record.hash = "h";
    AssetBundleWriter writer;
    writer.Add(path, AssetFormat::Atlas,
               R"({"texture": "Art/sheet", "sprites": [{"name": "a", "rect": [0, 0, 2, 2]}, {"name": "c", "rect": [2, 2, 2, 2]}]})");
    writer.Add("Art/sheet", AssetFormat::Image, Image(".png", 4, 4));
    // On failure this returns from the helper before the record is stored, so the shipped list
    // does not name a bundle that was not written. The calling test itself goes on.
    ASSERT_TRUE(writer.Write((shipped() / record.fullName).string(), BundleForm::Runtime)) << writer.error();
    m_records.push_back(record);
  }
  void Start() {
    Ship();
    Manager();
  }
  int Warnings() const { return static_cast<int>(LinesOf(LogType::Warning).size()); }
  bool Quiet() const { return LinesOf(LogType::Warning).empty() && LinesOf(LogType::Error).empty(); }
};

TEST_F(SpriteAtlasManagerTest, ShippedResourcesComeBeforeBundles) {
  ShipResourceAtlas("Common");
  AddBundleAtlas("Common");
  AddBundleAtlas("Extra");
  Start();
  SpriteAtlas* atlas = SpriteAtlasManager::LoadAtlas("Common");
  ASSERT_NE(atlas, nullptr);
  EXPECT_NE(atlas->GetSprite("b"), nullptr) << "the resource atlas, not the bundle's";
  // Once the resources have the atlas, the bundle of the same name must not even be opened.
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 0u);
  // An atlas only in a bundle is found there.
  Sprite* c = SpriteAtlasManager::Load("Extra", "c");
  ASSERT_NE(c, nullptr);
  // Width 2 is that of the bundle atlas's rect for "c"; the rects of the resource atlas are 4
  // wide.
  EXPECT_EQ(c->rect().width, 2);
  EXPECT_TRUE(Quiet());
}

TEST_F(SpriteAtlasManagerTest, MissesWarnWithTheirOwnText) {
  ShipResourceAtlas("Common");
  Start();
  struct Case {
    const char* name;
    // The common return type Object* lets one table hold calls that give a Sprite* and calls that
    // give a SpriteAtlas*.
    std::function<Object*()> call;
    const char* warning;
  };
  const Case cases[] = {
      {"sprite missing from an existing atlas", [] { return SpriteAtlasManager::Load("Common", "zzz"); },
       "*****The atlas : Common,sprite : zzz, is not found!!!*******"},
      {"atlas missing, two names", [] { return SpriteAtlasManager::Load("Nope", "a"); },
       "*****The atlas : Nope,sprite : a, is not found!!!*******"},
      {"atlas missing", [] { return SpriteAtlasManager::LoadAtlas("Nope"); },
       "*****The atlas : Nope, is not found!!!*******"},
      {"loose sprite missing", [] { return SpriteAtlasManager::Load("Ghost"); },
       "*****The sprite : Ghost, is not found!!!*******"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each case, so the one warning counted and read below belongs to this call.
    logs.clear();
    EXPECT_EQ(c.call(), nullptr);
    ASSERT_EQ(Warnings(), 1);
    EXPECT_EQ(LinesOf(LogType::Warning)[0].message, c.warning);
    EXPECT_TRUE(LinesOf(LogType::Error).empty()) << "the bundle probes log nothing";
  }
}

TEST_F(SpriteAtlasManagerTest, LooseSpritesFallBackToPngThenJpg) {
  struct Case {
    const char* name;
    const char* resource;  // file in Resources, or empty
    const char* bundled;   // extension of a bundle "<name><ext>", or empty
    bool found;
  };
  const Case cases[] = {
      {"Icon", "", ".jpg", true},   // the .png probe fails quietly, the .jpg one finds it
      {"Badge", "", ".png", true},
      {"Logo", "Logo.png", ".png", true},  // from the resources, no bundle opened
      {"None", "", "", false},
  };
  // The bundles of all cases are added before the single Start, because the dependency file is
  // written there once.
  for (const Case& c : cases) {
    if (*c.resource) WriteFile(package() / "Resources" / c.resource, Image(".png"));
    if (*c.bundled) Add(std::string("UI/") + c.name + c.bundled, {}, AssetFormat::Image, Image(c.bundled));
  }
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    // Bundles opened by earlier cases may still be open, so the check below compares with the
    // number just before this call: one more for Icon and for Badge, none for Logo and None.
    const std::size_t open = AssetBundle::GetAllLoadedAssetBundles().size();
    Sprite* sprite = SpriteAtlasManager::Load(c.name);
    EXPECT_EQ(sprite != nullptr, c.found);
    EXPECT_EQ(Warnings(), c.found ? 0 : 1);
    EXPECT_TRUE(LinesOf(LogType::Error).empty());
    EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), open + (c.found && !*c.resource ? 1 : 0));
  }
}

TEST_F(SpriteAtlasManagerTest, ExtendAssetBundleTakesTheFirstAsset) {
  // This bundle gets no record and is opened by its path, so the test needs neither Ship nor the
  // bundle manager.
  const std::string path = (shipped() / "two.ab").string();
  AssetBundleWriter writer;
  // The order of the two Add calls decides the result: "first" is the asset that LoadAsset must
  // return when it is given no name.
  writer.Add("first", AssetFormat::Text, "one");
  writer.Add("second", AssetFormat::Text, "two");
  ASSERT_TRUE(writer.Write(path, BundleForm::Runtime));
  AssetBundle* bundle = AssetBundle::LoadFromFile(path);
  ASSERT_NE(bundle, nullptr);
  auto* text = ExtendAssetBundle::LoadAsset<TextAsset>(bundle);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "one");
  // The bundle holds only text, so a request for a sprite gives null rather than an object of the
  // wrong type. A null bundle also gives null.
  EXPECT_EQ(ExtendAssetBundle::LoadAsset<Sprite>(bundle), nullptr);
  EXPECT_EQ(ExtendAssetBundle::LoadAsset(nullptr, TextAsset::StaticType()), nullptr);
}

}  // namespace
}  // namespace sandtray::testing
