/*
 * Exercises asset loading from a package directory on disk, from path lookup through decoding to
 * caching and unloading. A test writes files below package/Resources, asks Resources for them by
 * path without extension, and compares the objects and log lines that come back. Loaded assets
 * stay cached until they are unloaded, destroyed or swept as unused, so the order of loads, Ref
 * resets and UnloadUnusedAssets calls decides the expected counts. AssetLookups is tested as a
 * second way to the same cached objects, and prefabs as templates that Instantiate copies into the
 * scene.
 */
#include "platform/assets/Resources.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/assets/DataAsset.h"
#include "platform/assets/Material.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/scene/AssetLookup.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

// Each test gets its own package directory, filled by the test.
class ResourcesTest : public testing::EngineTest {
 protected:
  // Must name the same directory that Put writes to, or the engine would look for the files
  // elsewhere.
  void Configure(EngineSettings& settings) override { settings.package_path = (m_root / "package").string(); }

  // The relative path includes the extension, which the path given to Load leaves out:
  // "UI/lumo.txt" is loaded as "UI/lumo".
  void Put(const std::string& relative, const std::string& content) {
    testing::WriteFile(m_root / "package" / "Resources" / relative, content);
  }
  // An image file of a w x h texture whose bottom-left pixel is `corner`.
  void PutImage(const std::string& relative, int w, int h, Color32 corner = {200, 10, 20, 255}) {
    Texture2D texture(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) texture.SetPixel32(x, y, {40, 80, 120, 255});
    // Set after the fill, which would otherwise overwrite it. One odd pixel in a known corner lets
    // a test notice a flipped image.
    texture.SetPixel32(0, 0, corner);
    // A name that does not end in .png is encoded as JPEG at quality 90, so pixels loaded from
    // such a file can be compared only roughly.
    auto bytes = relative.ends_with(".png") ? texture.EncodeToPNG() : texture.EncodeToJPG(90);
    Put(relative, std::string(bytes.begin(), bytes.end()));
  }
  bool AnyError() const { return !LinesOf(LogType::Error).empty(); }
};

TEST_F(ResourcesTest, LoadsTextByPathWithoutExtension) {
  Put("UI/lumo.txt", "\xEF\xBB\xBF{\"role\": \"user\"}");
  auto* text = Resources::Load<TextAsset>("UI/lumo");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text(), "{\"role\": \"user\"}");  // the byte-order mark is dropped
  EXPECT_EQ(text->name(), "lumo");
  EXPECT_EQ(Resources::Load("UI/lumo"), text);
  // The path is normalised before the lookup: the leading "./" and the doubled slash lead to the
  // same cached object.
  EXPECT_EQ(Resources::Load("./UI//lumo"), text);
}

TEST_F(ResourcesTest, EachTextFormatIsATextAsset) {
  Put("config.json", "{}");
  Put("main.lua", "return 1");
  // The explicit length of 5 keeps the zero byte and the one after it; a string built from the
  // literal alone would end after three bytes.
  Put("blob.bytes", std::string("\xEF\xBB\xBF\x00\x01", 5));
  Put("script.lua.bytes", "print('hi')");
  ASSERT_NE(Resources::Load<TextAsset>("config"), nullptr);
  EXPECT_EQ(Resources::Load<TextAsset>("config")->text(), "{}");
  EXPECT_EQ(Resources::Load<TextAsset>("main")->text(), "return 1");
  auto* blob = Resources::Load<TextAsset>("blob");
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(blob->bytes().size(), 5u);  // .bytes are kept exactly
  EXPECT_EQ(blob->bytes()[0], 0xEF);
  // Just the last extension is dropped, so "script.lua.bytes" answers to "script.lua".
  ASSERT_NE(Resources::Load<TextAsset>("script.lua"), nullptr);
  EXPECT_EQ(Resources::Load<TextAsset>("script.lua")->text(), "print('hi')");
}

TEST_F(ResourcesTest, MissingPathIsNullWithoutError) {
  EXPECT_EQ(Resources::Load("nothing/here"), nullptr);
  EXPECT_EQ(Resources::Load<Texture2D>("nothing"), nullptr);
  EXPECT_EQ(Resources::Load(""), nullptr);
  // A missing asset is an ordinary result, so callers may probe for a path without filling the
  // error log.
  EXPECT_FALSE(AnyError());
}

TEST_F(ResourcesTest, PathsLeavingThePackageAreRefused) {
  Put("inside.txt", "in");
  testing::WriteFile(m_root / "package" / "outside.txt", "out");
  EXPECT_EQ(Resources::Load("../outside"), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "\"../outside\""));
  // Going into a folder does not earn two steps back: UI, then "..", then ".." ends one level
  // above Resources, where outside.txt really exists.
  EXPECT_EQ(Resources::Load("UI/../../outside"), nullptr);
  EXPECT_EQ(Resources::Load("..\\outside"), nullptr);
  EXPECT_EQ(Resources::Load((m_root / "package" / "Resources" / "inside").string()), nullptr);
  // One error for each refused path: "../outside", the detour through UI, the backslash form and
  // the path built from m_root.
  EXPECT_EQ(LinesOf(LogType::Error).size(), 4u);
  // The file refused under its path from m_root loads normally under its name relative to
  // Resources.
  EXPECT_EQ(Resources::Load<TextAsset>("inside")->text(), "in");
}

TEST_F(ResourcesTest, LoadsPngAndJpgTextures) {
  PutImage("Textures/wood.png", 4, 3);
  PutImage("Textures/photo.jpg", 16, 8);
  auto* wood = Resources::Load<Texture2D>("Textures/wood");
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(wood->name(), "wood");
  EXPECT_EQ(wood->width(), 4);
  EXPECT_EQ(wood->height(), 3);
  EXPECT_EQ(wood->GetPixel32(0, 0), (Color32{200, 10, 20, 255}));
  // The opposite corner of the 4 x 3 image, which still has the fill colour.
  EXPECT_EQ(wood->GetPixel32(3, 2), (Color32{40, 80, 120, 255}));
  auto* photo = Resources::Load<Texture2D>("Textures/photo");
  ASSERT_NE(photo, nullptr);
  EXPECT_EQ(photo->width(), 16);
  // JPEG is lossy, so the fill's blue of 120 may come back up to 8 off.
  EXPECT_NEAR(photo->GetPixel32(8, 4).b, 120, 8);
  // Without a wanted type, an image path gives the texture, not a sprite made from it.
  EXPECT_EQ(Resources::Load("Textures/photo"), photo);
}

TEST_F(ResourcesTest, ImageLoadsAsAWholeSprite) {
  PutImage("Icons/Icon.png", 10, 6);
  auto* sprite = Resources::Load<Sprite>("Icons/Icon");
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->name(), "Icon");
  EXPECT_EQ(sprite->rect(), (Rect{0, 0, 10, 6}));
  EXPECT_EQ(sprite->pivot(), glm::vec2(0.5f, 0.5f));
  // The sprite sits on the cached texture of the same path, so loading both kinds shares one
  // texture object.
  EXPECT_EQ(sprite->texture(), Resources::Load<Texture2D>("Icons/Icon"));
  EXPECT_EQ(Resources::Load<Sprite>("Icons/Icon"), sprite);
}

TEST_F(ResourcesTest, BrokenImageIsNullWithAnErrorNamingTheFile) {
  Put("Textures/bad.png", "not an image at all");
  EXPECT_EQ(Resources::Load<Texture2D>("Textures/bad"), nullptr);
  // The error gives the file name with its extension, although the load was asked for without one.
  EXPECT_TRUE(Logged(LogType::Error, "Resources/Textures/bad.png"));
  // A whole-image sprite needs the decoded texture, so the decoding failure carries through to a
  // null sprite.
  EXPECT_EQ(Resources::Load<Sprite>("Textures/bad"), nullptr);
}

TEST_F(ResourcesTest, TypedLoadPicksTheFileOfThatType) {
  Put("Shared/x.txt", "text");
  PutImage("Shared/x.png", 2, 2);
  EXPECT_NE(Resources::Load<TextAsset>("Shared/x"), nullptr);
  EXPECT_NE(Resources::Load<Texture2D>("Shared/x"), nullptr);
  EXPECT_NE(dynamic_cast<Texture2D*>(Resources::Load("Shared/x")), nullptr);  // images come before texts
  // Files of that name exist but none is a material, so the typed load gives null and not an
  // object of another type.
  EXPECT_EQ(Resources::Load<Material>("Shared/x"), nullptr);
}

TEST_F(ResourcesTest, LoadsAnAtlasWithUtf8SpriteNames) {
  PutImage("UI/UILoadingScene.png", 128, 64);
  // Bad entries are dropped singly. "too big" spans x from 100 to 164 on a texture 128 wide, and
  // the last entry has no name; it is reported as sprite 3 because entries count from 0. The two
  // good ones remain.
  Put("UI/UILoadingScene.atlas.json", R"({
    "texture": "UI/UILoadingScene",
    "sprites": [
      {"name": "正在下载更新资源…", "rect": [0, 0, 64, 32], "pivot": [0, 1]},
      {"name": "QuitButton@3x", "rect": [64, 32, 64, 32]},
      {"name": "too big", "rect": [100, 0, 64, 32]},
      {"rect": [0, 0, 1, 1]}
    ]})");
  auto* atlas = Resources::Load<SpriteAtlas>("UI/UILoadingScene");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->name(), "UILoadingScene");
  EXPECT_EQ(atlas->spriteCount(), 2u);
  Sprite* downloading = atlas->GetSprite("正在下载更新资源…");
  ASSERT_NE(downloading, nullptr);
  EXPECT_EQ(downloading->rect(), (Rect{0, 0, 64, 32}));
  EXPECT_EQ(downloading->pivot(), glm::vec2(0, 1));
  EXPECT_EQ(downloading->texture(), Resources::Load<Texture2D>("UI/UILoadingScene"));
  // This entry gives no pivot, so it gets the centre.
  EXPECT_EQ(atlas->GetSprite("QuitButton@3x")->pivot(), glm::vec2(0.5f, 0.5f));
  EXPECT_EQ(atlas->GetSprite("too big"), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "\"too big\""));
  EXPECT_TRUE(Logged(LogType::Error, "sprite 3 has no text \"name\""));
  // The untyped load of the name is the atlas, not the image beside it.
  EXPECT_EQ(Resources::Load("UI/UILoadingScene"), atlas);
  // "X.atlas" names no asset.
  EXPECT_EQ(Resources::Load("UI/UILoadingScene.atlas"), nullptr);
}

TEST_F(ResourcesTest, AtlasWithoutItsTextureIsRefused) {
  // The texture is required even for an atlas that lists no sprites.
  Put("UI/lost.atlas.json", R"({"texture": "UI/nowhere", "sprites": []})");
  EXPECT_EQ(Resources::Load<SpriteAtlas>("UI/lost"), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "\"UI/nowhere\" is not found"));
  Put("UI/broken.atlas.json", R"({"texture": )");
  EXPECT_EQ(Resources::Load<SpriteAtlas>("UI/broken"), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "Resources/UI/broken.atlas.json is not valid JSON"));
}

TEST_F(ResourcesTest, LoadsAMaterial) {
  PutImage("Textures/sand.png", 2, 2);
  // Loading goes on past bad entries. The text given for _Bad is dropped with an error and leaves
  // no property, while the texture that _Detail names but cannot find leaves a set property that
  // reads null, with a warning.
  Put("Materials/Sand.mat.json", R"({
    "shader": "Custom/Terrain",
    "colors": {"_Color": [1, 0.5, 0, 1], "_Tint": "#FF000080"},
    "floats": {"_Glossiness": 0.25, "_Bad": "x"},
    "vectors": {"_Offset": [1, 2, 3, 4]},
    "textures": {"_MainTex": "Textures/sand", "_Detail": "Textures/none"}})");
  auto* material = Resources::Load<Material>("Materials/Sand");
  ASSERT_NE(material, nullptr);
  EXPECT_EQ(material->name(), "Sand");
  EXPECT_EQ(material->shader(), "Custom/Terrain");
  EXPECT_EQ(material->color(), (Color{1, 0.5f, 0, 1}));
  // The last two hex digits are alpha: 80 is 128, and 128 / 255 is about 0.502.
  EXPECT_NEAR(material->GetColor("_Tint").a, 128.0f / 255, 1e-6);
  EXPECT_EQ(material->GetFloat("_Glossiness"), 0.25f);
  EXPECT_FALSE(material->HasProperty("_Bad"));
  EXPECT_TRUE(Logged(LogType::Error, "_Bad"));
  EXPECT_EQ(material->GetVector("_Offset"), glm::vec4(1, 2, 3, 4));
  EXPECT_EQ(material->mainTexture(), Resources::Load<Texture2D>("Textures/sand"));
  EXPECT_TRUE(material->HasProperty("_Detail"));
  EXPECT_EQ(material->GetTexture("_Detail"), nullptr);
  EXPECT_TRUE(Logged(LogType::Warning, "\"Textures/none\""));
}

TEST_F(ResourcesTest, LoadsADataAsset) {
  Put("Focus/career.asset.json",
      R"({"type": "FocusCameraProps", "data": {"FocusPosition": [1, 2, 3], "FocusRotation": [10, 20, 0], "Fov": 45}})");
  auto* data = Resources::Load<DataAsset>("Focus/career");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->name(), "career");
  EXPECT_EQ(data->typeName(), "FocusCameraProps");
  glm::vec3 position{0.0f};
  EXPECT_TRUE(DataRecord::Read(data->record(), "FocusPosition", position));
  EXPECT_EQ(position, glm::vec3(1, 2, 3));
  // The missing "type" alone makes the load fail; the data object is well formed.
  Put("Focus/broken.asset.json", R"({"data": {}})");
  EXPECT_EQ(Resources::Load<DataAsset>("Focus/broken"), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "Resources/Focus/broken.asset.json"));
}

TEST_F(ResourcesTest, UnloadAssetDestroysItAndALaterLoadReadsItAnew) {
  Put("a.txt", "first");
  Ref<TextAsset> first = Resources::Load<TextAsset>("a");
  ASSERT_TRUE(first);
  // Saved now because the object is gone after the unload. The Ref itself turns false then, which
  // is how the test sees the destruction.
  const auto id = first->GetInstanceID();
  Resources::UnloadAsset(first.get());
  EXPECT_FALSE(first);
  Put("a.txt", "second");
  auto* again = Resources::Load<TextAsset>("a");
  ASSERT_NE(again, nullptr);
  // Ids are compared, not addresses, since the new object might be placed where the old one was.
  EXPECT_NE(again->GetInstanceID(), id);
  EXPECT_EQ(again->text(), "second");
}

TEST_F(ResourcesTest, UnloadAssetRefusesSceneObjects) {
  GameObject* go = GameObject::Create("Keep");
  Resources::UnloadAsset(go);
  EXPECT_TRUE(Object::IsAlive(go));
  EXPECT_TRUE(Logged(LogType::Error, "only individual assets"));
}

TEST_F(ResourcesTest, UnloadUnusedAssetsKeepsHeldAssetsOnly) {
  Put("held.txt", "h");
  Put("loose.txt", "l");
  Ref<TextAsset> held = Resources::Load<TextAsset>("held");
  TextAsset* loose = Resources::Load<TextAsset>("loose");  // raw pointers do not hold
  // The sweep destroys this object, so its id has to be read before the raw pointer goes stale.
  const auto loose_id = loose->GetInstanceID();
  EXPECT_EQ(Resources::cachedCount(), 2u);
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 1);
  EXPECT_TRUE(held);
  EXPECT_EQ(Resources::cachedCount(), 1u);
  EXPECT_NE(Resources::Load<TextAsset>("loose")->GetInstanceID(), loose_id);
  EXPECT_EQ(Resources::Load<TextAsset>("held"), held.get());
  held.reset();
  // Two go: "held", released just above, and the second copy of "loose", which was loaded without
  // a Ref to keep it.
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 2);
  EXPECT_EQ(Resources::cachedCount(), 0u);
}

TEST_F(ResourcesTest, AssetsBuiltOnOthersKeepThemUntilTheyGo) {
  PutImage("Icons/Icon.png", 4, 4);
  // This load brings in two assets, the sprite and the texture under it. The sweep counts below
  // show which of the two has lost its last holder.
  Ref<Sprite> sprite = Resources::Load<Sprite>("Icons/Icon");
  Ref<Texture2D> texture = sprite->texture();
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 0);
  texture.reset();
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 0);  // the sprite holds its texture
  ASSERT_NE(sprite->texture(), nullptr);
  texture = sprite->texture();
  sprite.reset();
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 1);  // the sprite; the texture is still held here
  EXPECT_TRUE(texture);
  texture.reset();
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 1);
  EXPECT_EQ(Resources::cachedCount(), 0u);
}

TEST_F(ResourcesTest, AtlasStaysWhileOneOfItsSpritesIsHeld) {
  PutImage("UI/atlas.png", 8, 8);
  Put("UI/atlas.atlas.json", R"({"texture": "UI/atlas", "sprites": [{"name": "a", "rect": [0, 0, 4, 4]}]})");
  // Holding a single sprite is enough to keep both the atlas and its texture, so the next sweep
  // frees nothing.
  Ref<Sprite> a = Resources::Load<SpriteAtlas>("UI/atlas")->GetSprite("a");
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 0);
  EXPECT_TRUE(a);
  a.reset();
  // The sprite belongs to the atlas and goes with it without adding to the count.
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 2);  // atlas and texture
}

TEST_F(ResourcesTest, SpriteIsRebuiltWhenItsTextureWasUnloaded) {
  PutImage("Icons/Icon.png", 4, 4);
  Ref<Sprite> old_sprite = Resources::Load<Sprite>("Icons/Icon");
  // An explicit unload does not ask about holders: the texture is destroyed although old_sprite
  // still uses it, and the sprite then reads null.
  Resources::UnloadAsset(Resources::Load<Texture2D>("Icons/Icon"));
  EXPECT_EQ(old_sprite->texture(), nullptr);
  Ref<Sprite> fresh = Resources::Load<Sprite>("Icons/Icon");
  ASSERT_TRUE(fresh);
  // The Ref keeps the old sprite alive up to here, so its address cannot have been reused and
  // differing pointers prove that a new sprite was built.
  EXPECT_NE(fresh.get(), old_sprite.get());
  EXPECT_NE(fresh->texture(), nullptr);
  // The stale sprite is still an asset UnloadUnusedAssets takes care of once let go.
  old_sprite.reset();
  // The one freed is the old sprite; the new one and the reloaded texture are held through fresh.
  EXPECT_EQ(Resources::UnloadUnusedAssets(), 1);
  EXPECT_TRUE(fresh);
}

TEST_F(ResourcesTest, DestroyedAssetIsLoadedAnew) {
  Put("a.txt", "x");
  Ref<TextAsset> first = Resources::Load<TextAsset>("a");
  // The asset is destroyed without a call to Resources, yet the next load must not hand out the
  // dead object.
  Object::DestroyImmediate(first.get());
  auto* second = Resources::Load<TextAsset>("a");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first.get());
}

TEST_F(ResourcesTest, DocumentsFindBuiltInAssetsByPath) {
  Put("UI/lumo.txt", "{}");
  PutImage("UI/UILoadingScene.png", 64, 64);
  Put("UI/UILoadingScene.atlas.json", R"({"texture": "UI/UILoadingScene", "sprites": [
      {"name": "正在开启心理沙盘…", "rect": [0, 0, 32, 32]},
      {"name": "a/b", "rect": [32, 32, 32, 32]}]})");
  EXPECT_EQ(AssetLookups::Find("UI/lumo", TextAsset::StaticType()), Resources::Load("UI/lumo"));
  auto* atlas = Resources::Load<SpriteAtlas>("UI/UILoadingScene");
  EXPECT_EQ(AssetLookups::Find("UI/UILoadingScene/正在开启心理沙盘…", Sprite::StaticType()),
            atlas->GetSprite("正在开启心理沙盘…"));
  // The sprite's own name contains a slash, so the atlas path cannot simply be cut off at the last
  // one: here the atlas is "UI/UILoadingScene" and the sprite is "a/b".
  EXPECT_EQ(AssetLookups::Find("UI/UILoadingScene/a/b", Sprite::StaticType()), atlas->GetSprite("a/b"));
  EXPECT_EQ(AssetLookups::Find("UI/UILoadingScene/missing", Sprite::StaticType()), nullptr);
  // Only a wanted sprite looks inside atlases.
  EXPECT_EQ(AssetLookups::Find("UI/UILoadingScene/正在开启心理沙盘…", Texture2D::StaticType()), nullptr);
  // The two misses above are silent, like a plain load of a missing path.
  EXPECT_FALSE(AnyError());
}

// Uses no fixture, so the test sets up no engine: both lookups must answer null and not rely on a
// running one.
TEST(ResourcesWithoutEngine, FindNothing) {
  EXPECT_EQ(Resources::Load("UI/lumo"), nullptr);
  EXPECT_EQ(Resources::FindForDocument("UI/lumo", TextAsset::StaticType()), nullptr);
}

}  // namespace
}  // namespace sandtray

namespace sandtray {
namespace {

// Uses the same package location as ResourcesTest but has no Put helper, so the test writes its
// files itself.
class ResourcesPrefabTest : public testing::EngineTest {
 protected:
  void Configure(EngineSettings& settings) override { settings.package_path = (m_root / "package").string(); }
};

TEST_F(ResourcesPrefabTest, PrefabTemplateLoadsInactiveAndCopiesIntoTheScene) {
  testing::WriteFile(m_root / "package/Resources/Prefabs/Crate.prefab.json",
                     R"({"name": "Crate", "tag": "Pickup", "children": [{"name": "Lid"}]})");
  testing::WriteFile(m_root / "package/Resources/Prefabs/Broken.prefab.json", R"({"name": "Broken",)");
  auto* crate = Resources::Load<GameObject>("Prefabs/Crate");
  ASSERT_NE(crate, nullptr);
  EXPECT_EQ(Resources::Load("Prefabs/Crate"), crate) << "cached";
  EXPECT_FALSE(crate->activeInHierarchy());
  EXPECT_EQ(GameObject::FindWithTag("Pickup"), nullptr) << "a template is not in any scene";
  // The copy belongs to the scene together with its child Lid, so the tag search that gave null
  // for the template now finds it.
  GameObject* copy = Instantiate(crate);
  EXPECT_EQ(GameObject::FindWithTag("Pickup"), copy);
  EXPECT_NE(copy->transform()->Find("Lid"), nullptr);

  EXPECT_EQ(Resources::Load<GameObject>("Prefabs/Broken"), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "Resources/Prefabs/Broken.prefab.json: line 1"));
}

}  // namespace
}  // namespace sandtray
