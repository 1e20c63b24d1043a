/*
 * Exercises bundles from opening to unloading: the sample bundle is written in either form, opened
 * from a file or from memory, and its assets are compared with known values. Loads share one
 * object per asset, and scenes, prefabs and document lookups reach the same objects by name.
 * Loaded bundles form a global list that refuses the same contents twice, so the order of opening
 * and unloading matters in these tests. Asynchronous work finishes while frames run, which is why
 * tests call RunFrame or RunUntil before they look at a result. The conversion tests compare whole
 * files, byte for byte, and look for leftovers in the directory.
 */
#include "platform/assets/AssetBundle.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/assets/AssetBundleCreateRequest.h"
#include "platform/assets/AssetBundleRequest.h"
#include "platform/assets/DataAsset.h"
#include "platform/assets/Material.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/SpriteAtlas.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/scene/AssetLookup.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneDocument.h"
#include "platform/scene/SceneManager.h"
#include "tests/platform/assets/BundleFixture.h"

namespace sandtray {

// The quoted names are the keys that documents use under "fields". The prefab cycle test below
// fills `prefab` this way with {"asset": "B"}, so renaming a key here breaks the documents that
// use it.
SANDTRAY_REGISTER(BundleProbe) {
  t.Field("texture", &BundleProbe::texture)
      .Field("sprite", &BundleProbe::sprite)
      .Field("text", &BundleProbe::text)
      .Field("prefab", &BundleProbe::prefab);
}

// Registered without fields: the tests add it from code, as the component that runs a routine.
SANDTRAY_REGISTER(BundleRoutineHost) {}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class AssetBundleTest : public testing::BundleTest {
 protected:
  // Looks at the error lines collected so far and ignores warnings. Tests call it last, to show
  // that a whole series of loads, misses included, stayed quiet.
  bool AnyError() const { return !LinesOf(LogType::Error).empty(); }
};

// How a test opens the sample bundle.
struct OpenCase {
  // Becomes the end of the test's name, so it has to be unique and made of letters, digits or
  // underscores, as GoogleTest demands.
  const char* name;
  BundleForm form;
  bool from_memory;
};

class AssetBundleOpenTest : public AssetBundleTest, public ::testing::WithParamInterface<OpenCase> {
 protected:
  // Both paths start from the same sample contents, so one set of expectations serves all four
  // ways of opening it. The caller gets a plain pointer and has to check it for null.
  AssetBundle* OpenSample() {
    const OpenCase& c = GetParam();
    if (c.from_memory) return AssetBundle::LoadFromMemory(Sample().ToBytes(c.form));
    return AssetBundle::LoadFromFile(WriteSample("sample.bundle", c.form));
  }
};

TEST_P(AssetBundleOpenTest, ListsAndLoadsEveryFormat) {
  AssetBundle* bundle = OpenSample();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->form(), GetParam().form);
  // Only a run-time file is read in place.
  EXPECT_EQ(bundle->mapped(), GetParam().form == BundleForm::Runtime && !GetParam().from_memory);
  // The order matters: the first name listed is also the one that mainAsset() returns below.
  EXPECT_THAT(bundle->GetAllAssetNames(),
              ElementsAre("UI/lumo", "blob", "Textures/wood", "UI/Loading", "UI/LoadingAtlas", "Materials/Sand",
                          "Focus/career", "Prefabs/Crate", "Scenes/Main"));
  EXPECT_THAT(bundle->GetAllScenePaths(), ElementsAre("Scenes/Main"));
  EXPECT_TRUE(bundle->Contains("Focus/career"));
  // Contains wants the full name. The last part alone is not enough here, unlike for scenes, where
  // LoadScene("Main") finds "Scenes/Main".
  EXPECT_FALSE(bundle->Contains("lumo"));

  auto* main = dynamic_cast<TextAsset*>(bundle->mainAsset());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->text(), "{\"role\": \"user\"}");  // the byte-order mark is dropped
  EXPECT_EQ(main->name(), "UI/lumo");
  auto* blob = bundle->LoadAsset<TextAsset>("blob");
  ASSERT_NE(blob, nullptr);
  // The explicit length is needed because the fourth byte is a NUL, which would end the string
  // after three. The first three bytes are a UTF-8 byte-order mark: dropped from the text asset
  // above, kept in this one.
  EXPECT_EQ(blob->text(), std::string("\xEF\xBB\xBF\x00\x01", 5));  // bytes are kept exactly

  auto* wood = bundle->LoadAsset<Texture2D>("Textures/wood");
  ASSERT_NE(wood, nullptr);
  EXPECT_EQ(wood->width(), 4);
  EXPECT_EQ(wood->GetPixel32(0, 0), (Color32{200, 10, 20, 255}));
  EXPECT_EQ(wood->GetPixel32(3, 2), (Color32{40, 80, 120, 255}));
  // The same name can be loaded as two types. Asked for as a Sprite, the image gives one that
  // covers all its 4 x 3 pixels and shares the texture object loaded above instead of decoding
  // another.
  auto* whole = bundle->LoadAsset<Sprite>("Textures/wood");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->texture(), wood);
  EXPECT_EQ(whole->rect(), (Rect{0, 0, 4, 3}));

  auto* atlas = bundle->LoadAsset<SpriteAtlas>("UI/LoadingAtlas");
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(atlas->spriteCount(), 2u);
  Sprite* downloading = atlas->GetSprite("正在下载更新资源…");
  ASSERT_NE(downloading, nullptr);
  EXPECT_EQ(downloading->pivot(), glm::vec2(0, 1));
  EXPECT_EQ(downloading->texture(), bundle->LoadAsset<Texture2D>("UI/Loading"));  // the bundle's own image

  auto* sand = bundle->LoadAsset<Material>("Materials/Sand");
  ASSERT_NE(sand, nullptr);
  EXPECT_EQ(sand->shader(), "Custom/Terrain");
  EXPECT_EQ(sand->GetFloat("_Glossiness"), 0.25f);
  // The material's reference and the direct load meet in the same object. Comparing pointers shows
  // this, where comparing pixels would also pass for a second copy.
  EXPECT_EQ(sand->mainTexture(), wood);

  auto* career = bundle->LoadAsset<DataAsset>("Focus/career");
  ASSERT_NE(career, nullptr);
  EXPECT_EQ(career->typeName(), "FocusCameraProps");

  auto* crate = bundle->LoadAsset<GameObject>("Prefabs/Crate");
  ASSERT_NE(crate, nullptr);
  // The loaded prefab is a template: inactive and outside any scene, so searches such as
  // FindWithTag miss it until a copy is made with Instantiate.
  EXPECT_FALSE(crate->activeInHierarchy());
  EXPECT_EQ(GameObject::FindWithTag("Pickup"), nullptr) << "a template is in no scene";
  ASSERT_NE(crate->GetComponent<BundleProbe>(), nullptr);
  EXPECT_EQ(crate->GetComponent<BundleProbe>()->texture.get(), wood);
  EXPECT_FALSE(AnyError());
}

// Covers both forms from both sources. The last argument names the tests after the case, so a
// failure reads "RuntimeFile" instead of an index.
INSTANTIATE_TEST_SUITE_P(Forms, AssetBundleOpenTest,
                         ::testing::Values(OpenCase{"DownloadFile", BundleForm::Download, false},
                                           OpenCase{"RuntimeFile", BundleForm::Runtime, false},
                                           OpenCase{"DownloadMemory", BundleForm::Download, true},
                                           OpenCase{"RuntimeMemory", BundleForm::Runtime, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetBundleTest, LoadsAreCachedTypedAndQuietForMisses) {
  AssetBundle* bundle = AssetBundle::LoadFromFile(WriteSample("a.bundle", BundleForm::Runtime));
  ASSERT_NE(bundle, nullptr);
  auto* wood = bundle->LoadAsset<Texture2D>("Textures/wood");
  // The untyped load returns the object that the typed one made, so the type asked for does not
  // lead to a second texture.
  EXPECT_EQ(bundle->LoadAsset("Textures/wood"), wood);
  EXPECT_EQ(bundle->LoadAsset<Texture2D>("Textures/wood"), wood);
  // A wrong type, an unknown name and a scene each give null without an error line, so callers may
  // probe for an asset and have to check the result.
  EXPECT_EQ(bundle->LoadAsset<Material>("Textures/wood"), nullptr);
  EXPECT_EQ(bundle->LoadAsset<Texture2D>("Textures/none"), nullptr);
  EXPECT_EQ(bundle->LoadAsset("Scenes/Main"), nullptr);  // scenes load through SceneManager
  EXPECT_FALSE(AnyError());
  // A destroyed asset is made anew.
  Object::DestroyImmediate(wood);
  // The new texture is judged by its pixels, not by its address, since the allocator may hand out
  // the address of the destroyed one again.
  auto* again = bundle->LoadAsset<Texture2D>("Textures/wood");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetPixel32(0, 0), (Color32{200, 10, 20, 255}));
}

// The writer stores the clip's bytes without judging them, and the bundle opens and lists the
// name. The failure comes at the load, here through mainAsset(), which picks the first asset.
// Unlike a plain miss it logs an error.
TEST_F(AssetBundleTest, AudioClipsAreListedButNotYetLoadable) {
  AssetBundleWriter w;
  ASSERT_TRUE(w.Add("Audio/click", AssetFormat::AudioClip, "RIFF....WAVE"));
  AssetBundle* bundle = AssetBundle::LoadFromMemory(w.ToBytes(BundleForm::Runtime));
  ASSERT_NE(bundle, nullptr);
  EXPECT_THAT(bundle->GetAllAssetNames(), ElementsAre("Audio/click"));
  EXPECT_EQ(bundle->mainAsset(), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "\"Audio/click\" is an audio clip"));
}

TEST_F(AssetBundleTest, PrefabsNamingEachOtherLoadWithThatReferenceEmpty) {
  AssetBundleWriter w;
  // The first %s is the prefab's own name, the second the asset its probe refers to. The text has
  // no other percent sign, which snprintf would read as a format.
  const char* probe = R"({"name": "%s", "components": [{"type": "BundleProbe", "fields": {"prefab": {"asset": "%s"}}}]})";
  // ASSERT_TRUE inside the lambda returns from the lambda alone, so a failed Add is reported but
  // the test goes on. The buffer has room for these short names; snprintf would cut a longer text
  // without a word.
  auto prefab = [&](const char* name, const char* names) {
    char text[256];
    std::snprintf(text, sizeof text, probe, name, names);
    ASSERT_TRUE(w.Add(name, AssetFormat::Prefab, std::string(text)));
  };
  // Sets up the two kinds of cycle: "Loop" names itself, while "A" and "B" name each other.
  // "Spawner" stands outside the cycle and leads into it.
  prefab("Loop", "Loop");
  prefab("A", "B");
  prefab("B", "A");
  prefab("Spawner", "A");
  AssetBundle* bundle = AssetBundle::LoadFromMemory(w.ToBytes(BundleForm::Runtime));
  ASSERT_NE(bundle, nullptr);
  auto* loop = bundle->LoadAsset<GameObject>("Loop");
  ASSERT_NE(loop, nullptr);
  // The reference that closes the cycle is left empty and logged as an error, but the prefab
  // itself still loads. Otherwise building "Loop" would ask for "Loop" without end.
  EXPECT_FALSE(loop->GetComponent<BundleProbe>()->prefab);
  EXPECT_TRUE(Logged(LogType::Error, "asset \"Loop\" refers to itself while it is built"));
  // Loading "Spawner" builds A for its field, A builds B, and B asks for A, which is still being
  // built. That last reference stays empty, so the chain ends as Spawner -> A -> B -> nothing.
  auto* spawner = bundle->LoadAsset<GameObject>("Spawner");
  ASSERT_NE(spawner, nullptr);
  GameObject* a = spawner->GetComponent<BundleProbe>()->prefab.get();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, bundle->LoadAsset<GameObject>("A"));
  ASSERT_NE(a->GetComponent<BundleProbe>()->prefab.get(), nullptr);
  EXPECT_EQ(a->GetComponent<BundleProbe>()->prefab.get(), bundle->LoadAsset<GameObject>("B"));
  // B comes from the cache, with the gap it got while A was being built. Loading it again after A
  // is complete does not fill the field.
  EXPECT_FALSE(bundle->LoadAsset<GameObject>("B")->GetComponent<BundleProbe>()->prefab) << "B's way back to A is cut";
}

// Follows each kind of asset through an unload that takes the objects along. A Ref turns false
// once its object is destroyed, so the references can be tested afterwards where a raw pointer
// would dangle.
TEST_F(AssetBundleTest, UnloadTrueDestroysWhatWasLoadedFromIt) {
  Ref<AssetBundle> bundle = AssetBundle::LoadFromFile(WriteSample("a.bundle", BundleForm::Runtime));
  ASSERT_TRUE(bundle);
  Ref<SpriteAtlas> atlas = bundle->LoadAsset<SpriteAtlas>("UI/LoadingAtlas");
  // The sprite and both textures are held through the atlas and the material, not loaded by name.
  // They have to go as well, or an unload would leave parts of its assets behind.
  Ref<Sprite> sprite = atlas->GetSprite("a/b");
  Ref<Texture2D> atlas_texture = atlas->texture();
  Ref<Material> sand = bundle->LoadAsset<Material>("Materials/Sand");
  Ref<Texture2D> sand_texture = sand->mainTexture();
  Ref<GameObject> crate = bundle->LoadAsset<GameObject>("Prefabs/Crate");
  GameObject* copy = Instantiate(crate.get());
  // All of them must be alive at this point; a Ref that was empty from the start would pass the
  // checks below for the wrong reason.
  ASSERT_TRUE(atlas && sprite && atlas_texture && sand && sand_texture && crate);

  bundle->Unload(true);
  EXPECT_FALSE(bundle) << "the bundle object is gone";
  EXPECT_FALSE(atlas);
  EXPECT_FALSE(sprite);
  EXPECT_FALSE(atlas_texture);
  EXPECT_FALSE(sand);
  EXPECT_FALSE(sand_texture);
  EXPECT_FALSE(crate);
  EXPECT_TRUE(Object::IsAlive(copy)) << "scene objects are not loaded assets";
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

// The counterpart of the test above: the objects outlive the bundle, while its names vanish from
// lookups and its scene can no longer be found.
TEST_F(AssetBundleTest, UnloadFalseKeepsTheObjectsButForgetsTheBundle) {
  Ref<AssetBundle> bundle = AssetBundle::LoadFromFile(WriteSample("a.bundle", BundleForm::Runtime));
  ASSERT_TRUE(bundle);
  Ref<Material> sand = bundle->LoadAsset<Material>("Materials/Sand");
  Ref<TextAsset> lumo = bundle->LoadAsset<TextAsset>("UI/lumo");
  bundle->Unload(false);
  EXPECT_FALSE(bundle);
  ASSERT_TRUE(sand && lumo);
  EXPECT_EQ(lumo->text(), "{\"role\": \"user\"}") << "readable after the file's mapping is gone";
  // The texture was reached through the material alone and survives too, so a kept asset does not
  // lose what it refers to.
  ASSERT_NE(sand->mainTexture(), nullptr);
  EXPECT_EQ(sand->mainTexture()->GetPixel32(0, 0), (Color32{200, 10, 20, 255}));
  EXPECT_EQ(AssetLookups::Find("UI/lumo", TextAsset::StaticType()), nullptr);
  EXPECT_FALSE(SceneManager::SceneExists("Scenes/Main"));
  // Opening it again makes new objects.
  AssetBundle* reopened = AssetBundle::LoadFromFile((m_root / "a.bundle").string());
  ASSERT_NE(reopened, nullptr);
  // lumo is still alive here, so a different address does prove a new object. After Unload(false)
  // and a second opening, both copies exist side by side.
  EXPECT_NE(reopened->LoadAsset<TextAsset>("UI/lumo"), lumo.get());
}

// Ownership depends on who asked for an asset. What the scene pulled in by reference belongs to
// the scene; what a caller also loads from the bundle goes with the bundle at Unload(true).
TEST_F(AssetBundleTest, ScenesLoadThroughSceneManagerAndKeepTheirAssets) {
  Ref<AssetBundle> bundle = AssetBundle::LoadFromFile(WriteSample("a.bundle", BundleForm::Runtime));
  ASSERT_TRUE(bundle);
  EXPECT_TRUE(SceneManager::SceneExists("Scenes/Main"));
  ASSERT_TRUE(SceneManager::LoadScene("Main")) << "by its last name part";
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Main");
  GameObject* probe_object = GameObject::Find("Probe");
  ASSERT_NE(probe_object, nullptr);
  auto* probe = probe_object->GetComponent<BundleProbe>();
  ASSERT_TRUE(probe->texture && probe->sprite && probe->text);
  EXPECT_EQ(probe->texture->GetPixel32(0, 0), (Color32{200, 10, 20, 255}));
  EXPECT_EQ(probe->sprite->rect(), (Rect{32, 16, 32, 16}));
  // This load does more than compare: it makes the text one of the bundle's loaded assets. Without
  // it the text would stay with the scene, like the texture and the sprite, and the check after
  // the unload would fail.
  EXPECT_EQ(probe->text.get(), bundle->LoadAsset<TextAsset>("UI/lumo"));  // the same object, now also loaded

  bundle->Unload(true);
  EXPECT_TRUE(probe->texture) << "assets the scene asked for belong to the scene";
  EXPECT_TRUE(probe->sprite);
  EXPECT_FALSE(probe->text) << "also loaded by a caller: destroyed with the bundle";
  // The scene that is already loaded stays, but its document went with the bundle, so loading it
  // by name a second time fails with an error.
  EXPECT_FALSE(SceneManager::LoadScene("Main"));
  EXPECT_TRUE(Logged(LogType::Error, "no loaded bundle holds it"));
}

TEST_F(AssetBundleTest, DocumentsFindTheBundlesAssets) {
  AssetBundle* bundle = AssetBundle::LoadFromMemory(Sample().ToBytes(BundleForm::Download));
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(AssetLookups::Find("Textures/wood", Texture2D::StaticType()), bundle->LoadAsset<Texture2D>("Textures/wood"));
  auto* atlas = bundle->LoadAsset<SpriteAtlas>("UI/LoadingAtlas");
  // A sprite's path is the atlas's asset name, a slash and the sprite's name.
  EXPECT_EQ(AssetLookups::Find("UI/LoadingAtlas/正在下载更新资源…", Sprite::StaticType()),
            atlas->GetSprite("正在下载更新资源…"));
  // The sprite's own name holds a slash. "UI/LoadingAtlas/a/b" has to be read as the atlas
  // "UI/LoadingAtlas" and the sprite "a/b"; splitting at the last slash would look for an atlas
  // "UI/LoadingAtlas/a".
  EXPECT_EQ(AssetLookups::Find("UI/LoadingAtlas/a/b", Sprite::StaticType()), atlas->GetSprite("a/b"));
  EXPECT_EQ(AssetLookups::Find("UI/LoadingAtlas/none", Sprite::StaticType()), nullptr);
  EXPECT_EQ(AssetLookups::Find("Textures/wood", Material::StaticType()), nullptr);
  EXPECT_FALSE(AnyError());
}

// What counts as the same bundle is its contents, not its path, form or source: another file, the
// compressed form and a memory copy are all refused while the first is open.
TEST_F(AssetBundleTest, TheSameBundleOpenedTwiceIsRefused) {
  const std::string first = WriteSample("first.bundle", BundleForm::Runtime);
  const std::string download = WriteSample("download.bundle", BundleForm::Download);
  Ref<AssetBundle> bundle = AssetBundle::LoadFromFile(first);
  ASSERT_TRUE(bundle);
  EXPECT_EQ(AssetBundle::LoadFromFile(first), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "'" + first + "' can't be loaded because another bundle"));
  EXPECT_EQ(AssetBundle::LoadFromFile(download), nullptr) << "the same contents in the other form";
  EXPECT_TRUE(Logged(LogType::Error, "'" + download + "' can't be loaded"));
  EXPECT_EQ(AssetBundle::LoadFromMemory(Sample().ToBytes(BundleForm::Runtime)), nullptr);
  // The asynchronous way ends in the same refusal. The request still completes, with a null bundle
  // and AlreadyLoaded as its result, so waiting code is not left hanging.
  auto request = AssetBundle::LoadFromFileAsync(first);
  ASSERT_TRUE(RunUntil([&] { return request->isDone(); }));
  EXPECT_EQ(request->assetBundle(), nullptr);
  EXPECT_EQ(request->result(), BundleResult::AlreadyLoaded);

  // Other contents open beside it; the same contents open again once it is unloaded.
  EXPECT_NE(AssetBundle::LoadFromFile(WriteSample("other.bundle", BundleForm::Runtime, "v2")), nullptr);
  bundle->Unload(false);
  EXPECT_NE(AssetBundle::LoadFromFile(download), nullptr);
  // The two are the "v2" bundle and the download form; the first one left the list when it was
  // unloaded, even though its objects were kept.
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles().size(), 2u);
}

TEST_F(AssetBundleTest, AllLoadedBundlesInOpeningOrderAndUnloadAll) {
  // The arguments "a" and "b" make the contents differ. With two equal samples the second would be
  // refused as already loaded.
  Ref<AssetBundle> a = AssetBundle::LoadFromFile(WriteSample("a.bundle", BundleForm::Runtime, "a"));
  Ref<AssetBundle> b = AssetBundle::LoadFromMemory(Sample("b").ToBytes(BundleForm::Download));
  ASSERT_TRUE(a && b);
  EXPECT_THAT(AssetBundle::GetAllLoadedAssetBundles(), ElementsAre(a.get(), b.get()));
  Ref<TextAsset> from_a = a->LoadAsset<TextAsset>("UI/lumo");
  Ref<TextAsset> from_b = b->LoadAsset<TextAsset>("UI/lumo");
  EXPECT_EQ(from_b->text(), "{\"role\": \"user\"}b");
  // The bundle opened last answers documents first.
  EXPECT_EQ(AssetLookups::Find("UI/lumo", TextAsset::StaticType()), from_b.get());
  // The argument works as it does for Unload: true destroys the loaded objects of both bundles
  // along with them.
  AssetBundle::UnloadAllAssetBundles(true);
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  EXPECT_FALSE(from_a);
  EXPECT_FALSE(from_b);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleTest, LoadAssetAsyncCompletesInTheFrameLoop) {
  Ref<AssetBundle> bundle = AssetBundle::LoadFromFile(WriteSample("a.bundle", BundleForm::Runtime));
  auto request = bundle->LoadAssetAsync<SpriteAtlas>("UI/LoadingAtlas");
  auto untyped = bundle->LoadAssetAsync("Focus/career");
  auto missing = bundle->LoadAssetAsync<Texture2D>("none");
  // Even with the bundle already open, a request does not complete inside the call. Callers can
  // rely on the result arriving with a later frame.
  EXPECT_FALSE(request->isDone());
  RunFrame();
  ASSERT_TRUE(request->isDone());
  EXPECT_EQ(request->progress(), 1.0f);
  EXPECT_EQ(request->GetAsset<SpriteAtlas>(), bundle->LoadAsset<SpriteAtlas>("UI/LoadingAtlas"));
  EXPECT_NE(untyped->GetAsset<DataAsset>(), nullptr);
  // An unknown name also completes, with a null asset, so isDone() says that the work is over and
  // not that it succeeded.
  EXPECT_TRUE(missing->isDone());
  EXPECT_EQ(missing->asset(), nullptr);

  // Unloads the bundle between the request and the frame that would serve it. The request has to
  // finish with null and an error, since code waiting for it would otherwise wait forever.
  auto late = bundle->LoadAssetAsync<TextAsset>("UI/lumo");
  bundle->Unload(true);
  RunFrame();
  EXPECT_TRUE(late->isDone());
  EXPECT_EQ(late->asset(), nullptr);
  EXPECT_TRUE(Logged(LogType::Error, "\"UI/lumo\" was not loaded: its bundle was unloaded first"));
}

// The launcher's sequence: convert the downloaded file in place, open it in the background, load
// its scene, unload the bundle with its objects.
Routine ConvertOpenAndLoad(std::string path, std::vector<std::string>* steps) {
  // The routine keeps its own copy of the path, because it goes on after the call that started it
  // has returned. The steps are reached through a pointer, so the caller's vector has to outlive
  // the routine. Passing 0 as the checksum converts the file without holding it to an expected
  // one.
  auto recompress = AssetBundle::RecompressAssetBundleAsync(path, path, 0, ThreadPriority::High);
  co_await recompress;
  // The error text goes into the step, so a failed conversion shows its reason in the test's
  // comparison.
  steps->push_back(recompress->success() ? "converted" : "not converted: " + recompress->error());
  auto open = AssetBundle::LoadFromFileAsync(path);
  co_await open;
  AssetBundle* bundle = open->assetBundle();
  // Checks the form and the mapping too: if the conversion had left the download form in place,
  // the file might still open, but it would not be read in place.
  steps->push_back(bundle && bundle->form() == BundleForm::Runtime && bundle->mapped() ? "opened" : "not opened");
  // Ending here leaves two steps instead of three, so the test fails on its list of steps and not
  // on a null pointer.
  if (!bundle) co_return;
  auto load = SceneManager::LoadSceneAsync("Main");
  co_await load;
  steps->push_back("scene " + SceneManager::GetActiveScene().name());
  // Runs after the scene has loaded, since the scene's document comes from the bundle. The assets
  // the scene asked for stay with it, which the test checks through the probe's texture.
  bundle->Unload(true);
}

TEST_F(AssetBundleTest, RoutineConvertsOpensAndLoadsASceneInPlace) {
  const std::string path = WriteSample("Main_12", BundleForm::Download);
  std::vector<std::string> steps;
  auto* host = GameObject::Create("Launcher")->AddComponent<BundleRoutineHost>();
  SceneManager::DontDestroyOnLoad(host->gameObject());  // it outlives the scene it loads
  RoutineHandle routine = host->StartRoutine(ConvertOpenAndLoad(path, &steps));
  // RunUntil has to drive the frames, since the routine moves on there after each of its three
  // waits. Both the path and `steps` stay in scope until it is done.
  ASSERT_TRUE(RunUntil([&] { return routine.done(); }));
  EXPECT_THAT(steps, ElementsAre("converted", "opened", "scene Main"));
  EXPECT_EQ(ReadBytes(path), Sample().ToBytes(BundleForm::Runtime)) << "the run-time form, byte for byte";
  EXPECT_THAT(Listing(m_root), ::testing::Contains("Main_12"));
  for (const auto& name : Listing(m_root)) EXPECT_THAT(name, ::testing::Not(HasSubstr(".tmp"))) << "no temporary file left";
  GameObject* probe = GameObject::Find("Probe");
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->GetComponent<BundleProbe>()->texture);
  EXPECT_FALSE(AnyError());
}

TEST_F(AssetBundleTest, RecompressReportsProgressAndConvertsToAnotherFile) {
  const std::string input = WriteSample("in.bundle", BundleForm::Download);
  const std::string output = (m_root / "out.bundle").string();
  // The expected checksum covers the contents and not the file's bytes, so the value taken from
  // the writer holds for either form.
  auto op = AssetBundle::RecompressAssetBundleAsync(input, output, Sample().contentChecksum());
  EXPECT_EQ(op->inputPath(), input);
  ASSERT_TRUE(RunUntil([&] { return op->isDone(); }));
  EXPECT_TRUE(op->success()) << op->error();
  EXPECT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(op->error(), "");
  EXPECT_EQ(ReadBytes(input), Sample().ToBytes(BundleForm::Download)) << "the input is only read";
  EXPECT_EQ(ReadBytes(output), Sample().ToBytes(BundleForm::Runtime));
  // A run-time input converts to the same run-time form.
  const std::string again = (m_root / "again.bundle").string();
  // The input is now the output of the first conversion. Equal bytes show that converting twice
  // does no harm, so a caller need not know which form a file has.
  auto copy = AssetBundle::RecompressAssetBundleAsync(output, again);
  ASSERT_TRUE(RunUntil([&] { return copy->isDone(); }));
  EXPECT_TRUE(copy->success()) << copy->error();
  EXPECT_EQ(ReadBytes(again), ReadBytes(output));
}

// One way to spoil the input, with the result and the part of the message it has to give. `damage`
// is a plain function pointer, so the lambdas in the table may not capture anything.
struct RecompressFailure {
  const char* name;
  // Changes the sample's download form into the input.
  void (*damage)(std::vector<std::uint8_t>& bytes);
  // With 0 no particular bundle is asked for; another value must match the checksum of the
  // contents.
  std::uint64_t expected_checksum;
  BundleResult result;
  const char* message;
};

class AssetBundleRecompressFailureTest : public AssetBundleTest,
                                         public ::testing::WithParamInterface<RecompressFailure> {};

// Runs each kind of bad input twice, in place and into another file, because the two risk
// different things: the first could ruin the input, the second a good older output.
TEST_P(AssetBundleRecompressFailureTest, LeavesTheOutputUntouched) {
  const RecompressFailure& c = GetParam();
  std::vector<std::uint8_t> bytes = Sample().ToBytes(BundleForm::Download);
  c.damage(bytes);
  const auto in_place = m_root / "in-place.bundle";
  const auto input = m_root / "input.bundle";
  const auto output = m_root / "output.bundle";
  WriteBytes(in_place, bytes);
  WriteBytes(input, bytes);
  // An existing output with known bytes shows both that it is not replaced and that it is not
  // emptied before the input has been checked.
  const std::vector<std::uint8_t> previous = {'o', 'l', 'd'};
  WriteBytes(output, previous);

  // Both conversions are started before either is waited for, so they are under way together and
  // must not disturb each other.
  auto same = AssetBundle::RecompressAssetBundleAsync(in_place.string(), in_place.string(), c.expected_checksum);
  auto other = AssetBundle::RecompressAssetBundleAsync(input.string(), output.string(), c.expected_checksum);
  ASSERT_TRUE(RunUntil([&] { return same->isDone() && other->isDone(); }));
  for (const auto& op : {same, other}) {
    EXPECT_EQ(op->result(), c.result) << op->error();
    // The message has to name the input of its own operation, which tells the two failures apart
    // in the log.
    EXPECT_THAT(op->error(), HasSubstr("'" + op->inputPath() + "' "));
    EXPECT_THAT(op->error(), HasSubstr(c.message));
    EXPECT_TRUE(Logged(LogType::Error, op->error()));
  }
  EXPECT_EQ(ReadBytes(in_place), bytes);
  EXPECT_EQ(ReadBytes(output), previous);
  // Comparing the complete listing also catches a temporary file under any name, which a search
  // for one suffix would miss.
  EXPECT_THAT(Listing(m_root), ElementsAre("cache", "in-place.bundle", "input.bundle", "output.bundle", "persistent"));
}

// The cases go from the outside of the file inwards. Five bytes of text or none at all are not a
// bundle; the first 40 bytes of a real one are, but a truncated one. One byte too many is refused
// as well as ten too few. "DamagedBody" asks just for the word "damaged", which fits more than one
// of the exact messages. The last case leaves the bytes intact and expects 0x1234, printed with
// leading zeros to 16 digits.
INSTANTIATE_TEST_SUITE_P(
    Inputs, AssetBundleRecompressFailureTest,
    ::testing::Values(
        RecompressFailure{"NotABundle", [](std::vector<std::uint8_t>& b) { b.assign({'h', 'e', 'l', 'l', 'o'}); }, 0,
                          BundleResult::NotABundle, "is not an asset bundle"},
        RecompressFailure{"Empty", [](std::vector<std::uint8_t>& b) { b.clear(); }, 0, BundleResult::NotABundle,
                          "is not an asset bundle"},
        RecompressFailure{"TruncatedHeader", [](std::vector<std::uint8_t>& b) { b.resize(40); }, 0,
                          BundleResult::Damaged, "is truncated"},
        RecompressFailure{"TruncatedBody", [](std::vector<std::uint8_t>& b) { b.resize(b.size() - 10); }, 0,
                          BundleResult::Damaged, "is truncated"},
        RecompressFailure{"TrailingBytes", [](std::vector<std::uint8_t>& b) { b.push_back(0); }, 0,
                          BundleResult::Damaged, "unexpected bytes follow its end"},
        RecompressFailure{"DamagedHeader", [](std::vector<std::uint8_t>& b) { b[30] ^= 0x40; }, 0,
                          BundleResult::Damaged, "damaged header"},
        RecompressFailure{"FrameChecksum", [](std::vector<std::uint8_t>& b) { b.back() ^= 0x01; }, 0,
                          BundleResult::Damaged, "damaged compressed body"},
        RecompressFailure{"DamagedBody", [](std::vector<std::uint8_t>& b) { b[b.size() / 2] ^= 0x10; }, 0,
                          BundleResult::Damaged, "damaged"},
        RecompressFailure{"NotTheExpectedBundle", [](std::vector<std::uint8_t>&) {}, 0x1234,
                          BundleResult::ChecksumMismatch, "not the expected 0000000000001234"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetBundleTest, RecompressReportsMissingInputAndUnwritableOutput) {
  const std::string missing = (m_root / "missing.bundle").string();
  // The missing path is both input and output, so a conversion that created its output before
  // reading would leave a file there; the check below rules that out.
  auto no_input = AssetBundle::RecompressAssetBundleAsync(missing, missing);
  const std::string input = WriteSample("in.bundle", BundleForm::Download);
  const std::string nowhere = (m_root / "no-such-dir" / "out.bundle").string();
  auto no_output = AssetBundle::RecompressAssetBundleAsync(input, nowhere);
  ASSERT_TRUE(RunUntil([&] { return no_input->isDone() && no_output->isDone(); }));
  EXPECT_EQ(no_input->result(), BundleResult::ReadFailed);
  EXPECT_THAT(no_input->error(), HasSubstr("'" + missing + "' cannot be opened"));
  EXPECT_FALSE(std::filesystem::exists(missing));
  // The input is fine here and the directory of the output is missing. The result tells the two
  // sides apart, and the message names the output instead of the input.
  EXPECT_EQ(no_output->result(), BundleResult::WriteFailed);
  EXPECT_THAT(no_output->error(), HasSubstr("cannot write '" + nowhere + "'"));
  EXPECT_TRUE(Logged(LogType::Error, no_output->error()));
}

// Stops the engine while a conversion may be at any point, so the test accepts two endings: no
// output at all, or a complete one.
TEST_F(AssetBundleTest, EngineStopDuringRecompressionLeavesNoFile) {
  const std::string input = WriteSample("in.bundle", BundleForm::Download);
  const std::string output = (m_root / "out.bundle").string();
  {
    auto op = AssetBundle::RecompressAssetBundleAsync(input, output);
    // Dropped at once: the conversion is cancelled or finishes; it never leaves a partial file.
  }
  // The files can be examined once this returns; before it, the conversion might still be writing.
  Engine::Stop();  // destroys the operation the engine still tracks
  for (const auto& name : Listing(m_root)) EXPECT_THAT(name, ::testing::Not(HasSubstr(".tmp")));
  // Whether the output exists depends on timing, so its absence is no failure. If it is there, it
  // has to be the whole run-time form.
  if (std::filesystem::exists(output)) {
    EXPECT_EQ(ReadBytes(output), Sample().ToBytes(BundleForm::Runtime));
  }
}

// Opens a good and a missing file side by side. The failure has to stay with its own request and
// not hold up the other.
TEST_F(AssetBundleTest, AsyncOpenMakesTheBundleInTheFrameLoop) {
  const std::string path = WriteSample("a.bundle", BundleForm::Download);
  auto request = AssetBundle::LoadFromFileAsync(path);
  auto broken = AssetBundle::LoadFromFileAsync((m_root / "missing").string());
  // Asked before any frame has run: the bundle is null until the request is done, so null at this
  // point does not mean failure.
  EXPECT_EQ(request->assetBundle(), nullptr);
  ASSERT_TRUE(RunUntil([&] { return request->isDone() && broken->isDone(); }));
  ASSERT_NE(request->assetBundle(), nullptr);
  EXPECT_EQ(request->progress(), 1.0f);
  EXPECT_EQ(request->result(), BundleResult::Success);
  EXPECT_EQ(request->assetBundle()->path(), path);
  EXPECT_NE(request->assetBundle()->LoadAsset<Texture2D>("Textures/wood"), nullptr);
  EXPECT_EQ(broken->assetBundle(), nullptr);
  EXPECT_EQ(broken->result(), BundleResult::ReadFailed);
  EXPECT_TRUE(Logged(LogType::Error, "'" + (m_root / "missing").string() + "' cannot be opened"));
}

}  // namespace
}  // namespace sandtray
