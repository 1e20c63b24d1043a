// One 1080 x 1920 picture of a terrain, a scene and a user interface of 200 images, beside the least any
// picture of that size costs: a bare clear of the off-screen target and its read-back.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "platform/assets/Material.h"
#include "platform/assets/Sprite.h"
#include "platform/assets/Texture2D.h"
#include "platform/draw/Renderer.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Primitives.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/Transform.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainData.h"
#include "platform/terrain/TerrainLayer.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"

namespace sandtray {
namespace {

constexpr int kWidth = 1080, kHeight = 1920;
constexpr int kImages = 200;

// The renderer, made once for the program (a GL context per benchmark would measure EGL); null,
// with the benchmark skipped and told why, where none can be made.
Renderer* SharedRenderer(benchmark::State& state) {
  static std::string failure;
  static std::unique_ptr<Renderer> renderer = Renderer::Create(failure);
  if (!renderer) state.SkipWithError(("no off-screen renderer: " + failure).c_str());
  return renderer.get();
}

// A terrain of 513 x 513 heights (rolling hills, two layers blended by a 512 x 512 weight map).
void BuildTerrain() {
  auto* data = Object::New<TerrainData>();
  data->SetHeightmapResolution(513);
  data->SetSize({12, 1.5f, 10});
  data->SetAlphamapResolution(512);
  std::vector<Ref<TerrainLayer>> layers;
  for (Color32 color : {Color32{230, 205, 150, 255}, Color32{90, 140, 80, 255}}) {
    auto* texture = Object::New<Texture2D>(64, 64);
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x)
        texture->SetPixel32(x, y, {static_cast<std::uint8_t>(color.r - (x ^ y) % 24), color.g, color.b, 255});
    auto* layer = Object::New<TerrainLayer>();
    layer->diffuseTexture = Ref<Texture2D>(texture);
    layer->tileSize = {2, 2};
    layers.emplace_back(layer);
  }
  data->SetTerrainLayers(layers);
  const int r = data->heightmapResolution();
  std::vector<float> heights(static_cast<std::size_t>(r) * r);
  for (int z = 0; z < r; ++z)
    for (int x = 0; x < r; ++x)
      heights[static_cast<std::size_t>(z) * r + x] = 0.5f + 0.25f * std::sin(x * 0.03f) * std::cos(z * 0.025f);
  data->SetHeights(0, 0, r, r, heights);
  const int a = data->alphamapResolution();
  std::vector<float> weights;
  weights.reserve(static_cast<std::size_t>(a) * a * 2);
  for (int z = 0; z < a; ++z)
    for (int x = 0; x < a; ++x) {
      const float grass = std::clamp(heights[static_cast<std::size_t>(z * (r - 1) / (a - 1)) * r + x * (r - 1) / (a - 1)] * 2.0f - 0.8f, 0.0f, 1.0f);
      weights.insert(weights.end(), {1.0f - grass, grass});
    }
  data->SetAlphamaps(0, 0, a, a, weights);
  GameObject* terrain = Terrain::CreateTerrainGameObject(data);
  terrain->transform()->SetPosition({-6, -1.2f, -5});
  terrain->GetComponent<Terrain>()->Flush();
}

// A terrain and 40 lit primitives under a camera and a sun, and a canvas of 200 images of 40 to
// 240 pixels (sprites from a 256 x 256 atlas, 1 in 4 tinted and half transparent) with a label.
void BuildScene() {
  BuildTerrain();
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  auto* camera_object = GameObject::Create("Main Camera");
  camera_object->SetTag("MainCamera");
  camera_object->transform()->SetPosition({0, 5.2f, -7.2f});
  camera_object->transform()->SetEulerAngles({34, 0, 0});
  auto* camera = camera_object->AddComponent<Camera>();
  camera->SetClearFlags(CameraClearFlags::SolidColor);
  GameObject::Create("Sun")->AddComponent<Light>()->transform()->SetEulerAngles({50, -35, 0});
  const PrimitiveType types[] = {PrimitiveType::Cube, PrimitiveType::Sphere, PrimitiveType::Cylinder};
  for (int i = 0; i < 40; ++i) {
    GameObject* shape = Primitives::CreatePrimitive(types[i % 3]);
    shape->transform()->SetPosition({unit(rng) * 4 - 2, unit(rng), unit(rng) * 3 - 1.5f});
    shape->transform()->SetLocalScale(glm::vec3(0.2f + 0.4f * unit(rng)));
    auto* material = Object::New<Material>("Standard");
    material->SetColor({unit(rng), unit(rng), unit(rng), 1});
    shape->GetComponent<MeshRenderer>()->SetMaterial(material);
  }

  Texture2D* atlas = Object::New<Texture2D>(256, 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      atlas->SetPixel32(x, y, {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 128, 255});
  std::vector<Sprite*> sprites;
  for (int s = 0; s < 16; ++s)
    sprites.push_back(Sprite::Create(atlas, Rect{static_cast<float>(s % 4) * 64, static_cast<float>(s / 4) * 64, 64, 64}));
  GameObject* canvas = GameObject::CreateUI("Canvas");
  canvas->AddComponent<Canvas>();
  for (int i = 0; i < kImages; ++i) {
    GameObject* go = GameObject::CreateUI("Image");
    go->transform()->SetParent(canvas->transform(), false);
    RectTransform* rt = go->rectTransform();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetSizeDelta({40 + 200 * unit(rng), 40 + 200 * unit(rng)});
    rt->SetAnchoredPosition({unit(rng) * kWidth, unit(rng) * kHeight});
    auto* image = go->AddComponent<Image>();
    image->SetSprite(sprites[i % sprites.size()]);
    if (i % 4 == 0) image->SetColor({1, 0.8f, 0.6f, 0.5f});
  }
  GameObject* label = GameObject::CreateUI("Label");
  label->transform()->SetParent(canvas->transform(), false);
  label->rectTransform()->SetSizeDelta({900, 100});
  auto* text = label->AddComponent<Text>();
  text->SetText("正在开启心理沙盘…");
  text->SetFontSize(48);
  text->SetAlignment(TextAnchor::MiddleCenter);
}

// A running engine with the scene built and one frame run, for the length of a benchmark.
struct PictureScene {
  bench::BenchEngine engine;
  PictureScene() {
    Screen::SetResolution(kWidth, kHeight);
    BuildScene();
    Engine::Current().RunFrame();
  }
};

void BM_Snapshot_Scene_200Images(benchmark::State& state) {
  std::string error;
  Renderer* renderer = SharedRenderer(state);
  if (!renderer) return;
  const PictureScene scene;
  std::vector<std::uint8_t> pixels;
  int width = 0, height = 0;
  for (auto _ : state) {
    if (!renderer->Render(pixels, width, height, error)) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_Snapshot_Scene_200Images)->Unit(benchmark::kMillisecond);

// The same picture written as a PNG file (what --snapshot does each time).
void BM_SnapshotFile_Scene_200Images(benchmark::State& state) {
  std::string error;
  Renderer* renderer = SharedRenderer(state);
  if (!renderer) return;
  const PictureScene scene;
  // Kept after the run, to see what was measured.
  const auto path = std::filesystem::temp_directory_path() / "sandtray-bench-render.png";
  for (auto _ : state)
    if (!renderer->WriteSnapshot(path, error)) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_SnapshotFile_Scene_200Images)->Unit(benchmark::kMillisecond);

void BM_ClearAndReadBack(benchmark::State& state) {
  Renderer* renderer = SharedRenderer(state);
  if (!renderer) return;
  std::vector<std::uint8_t> pixels;
  for (auto _ : state) {
    renderer->ClearAndReadBack(kWidth, kHeight, pixels);
    benchmark::DoNotOptimize(pixels.data());
  }
}
BENCHMARK(BM_ClearAndReadBack)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          {"one 1080 x 1920 picture: a 513 x 513 terrain, 40 lit primitives, a canvas of 200 images and a label",
           "BM_Snapshot_Scene_200Images", "BM_ClearAndReadBack", 15.0,
           "the floor: clearing the same off-screen target and reading it back"},
          {"the same picture written as a PNG file", "BM_SnapshotFile_Scene_200Images", "BM_ClearAndReadBack", 40.0,
           "the same floor"},
      });
}
