#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/assets/AssetBundleWriter.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/TextAsset.h"
#include "platform/assets/Texture2D.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/TypeBuilder.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// Registered in AssetBundle_test.cpp.
// A component whose fields name assets, for scene and prefab documents in test bundles.
class BundleProbe : public Behaviour {
  SANDTRAY_TYPE(BundleProbe, Behaviour)

 public:
  Ref<Texture2D> texture;
  Ref<Sprite> sprite;
  Ref<TextAsset> text;
  Ref<GameObject> prefab;
};

// Hosts the routines of bundle tests.
class BundleRoutineHost : public Behaviour {
  SANDTRAY_TYPE(BundleRoutineHost, Behaviour)
};

}  // namespace sandtray

namespace sandtray::testing {

// An engine test with helpers that build small bundles of every asset format.
class BundleTest : public EngineTest {
 protected:
  // The sample bundle's scene names the probes.
  void Configure(EngineSettings&) override { RegisterTypes<BundleProbe, BundleRoutineHost>(); }

  // A PNG file of a w x h picture whose bottom-left pixel is `corner` and the rest `fill`.
  static std::string Png(int w, int h, Color32 corner, Color32 fill = {40, 80, 120, 255}) {
    Texture2D texture(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) texture.SetPixel32(x, y, fill);
    texture.SetPixel32(0, 0, corner);
    const auto bytes = texture.EncodeToPNG();
    return std::string(bytes.begin(), bytes.end());
  }

  // A bundle of one asset of every loadable format plus a scene, in this order:
  //   "UI/lumo" text (with a byte-order mark), the main asset; "blob" bytes; "Textures/wood"
  //   image 4 x 3; "UI/Loading" image 64 x 32; "UI/LoadingAtlas" atlas on "UI/Loading" with the
  //   sprites "正在下载更新资源…" and "a/b"; "Materials/Sand" material on "Textures/wood";
  //   "Focus/career" data; "Prefabs/Crate" prefab; "Scenes/Main" scene whose "Probe" object's
  //   BundleProbe names "Textures/wood", "UI/LoadingAtlas/a/b" and "UI/lumo".
  // `salt` changes the text, so that bundles of different salts have different contents.
  static AssetBundleWriter Sample(const std::string& salt = "") {
    AssetBundleWriter w;
    w.Add("UI/lumo", AssetFormat::Text, "\xEF\xBB\xBF{\"role\": \"user\"}" + salt);
    w.Add("blob", AssetFormat::Bytes, std::string("\xEF\xBB\xBF\x00\x01", 5));
    w.Add("Textures/wood", AssetFormat::Image, Png(4, 3, {200, 10, 20, 255}));
    w.Add("UI/Loading", AssetFormat::Image, Png(64, 32, {1, 2, 3, 255}));
    w.Add("UI/LoadingAtlas", AssetFormat::Atlas, R"({"texture": "UI/Loading", "sprites": [
        {"name": "正在下载更新资源…", "rect": [0, 0, 32, 16], "pivot": [0, 1]},
        {"name": "a/b", "rect": [32, 16, 32, 16]}]})");
    w.Add("Materials/Sand", AssetFormat::Material,
          R"({"shader": "Custom/Terrain", "floats": {"_Glossiness": 0.25}, "textures": {"_MainTex": "Textures/wood"}})");
    w.Add("Focus/career", AssetFormat::Data, R"({"type": "FocusCameraProps", "data": {"Fov": 45}})");
    w.Add("Prefabs/Crate", AssetFormat::Prefab,
          R"({"name": "Crate", "tag": "Pickup", "components": [{"type": "BundleProbe", "fields": {"texture": {"asset": "Textures/wood"}}}]})");
    w.Add("Scenes/Main", AssetFormat::Scene, R"({"objects": [{"name": "Probe", "components": [{"type": "BundleProbe",
        "fields": {"texture": {"asset": "Textures/wood"}, "sprite": {"asset": "UI/LoadingAtlas/a/b"},
                   "text": {"asset": "UI/lumo"}}}]}]})");
    return w;
  }

  // The sample written to m_root / file in `form`; returns the path.
  std::string WriteSample(const std::string& file, BundleForm form, const std::string& salt = "") {
    const std::string path = (m_root / file).string();
    AssetBundleWriter w = Sample(salt);
    EXPECT_TRUE(w.Write(path, form)) << w.error();
    return path;
  }

  // Names of the files in `dir`, sorted.
  static std::vector<std::string> Listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  static void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // Runs frames until `done()` or `limit` frames; true when done() held.
  template <class Done>
  bool RunUntil(Done done, int limit = 5000) {
    for (int i = 0; i < limit && !done(); ++i) {
      RunFrame();
      // Background work runs on its own clock: give it a moment between simulated frames.
      if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
  }
};

}  // namespace sandtray::testing
