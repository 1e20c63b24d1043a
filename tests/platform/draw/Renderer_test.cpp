#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Text.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

constexpr int kWidth = 160, kHeight = 90;

// Draws small known scenes and reads the picture's pixels. Skipped where no GL context can be
// made (the message says what was missing); on a machine with Mesa's software rasteriser it runs.
class RendererTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    std::string error;
    m_renderer = Renderer::Create(error);
    if (!m_renderer) GTEST_SKIP() << "no off-screen renderer on this machine: " << error;
    ASSERT_TRUE(Screen::SetResolution(kWidth, kHeight));
    m_ambient = Light::ambientLight();
    Light::SetAmbientLight(Color::White());  // surfaces show their colour exactly
  }
  void TearDown() override {
    Light::SetAmbientLight(m_ambient);
    m_renderer.reset();
    EngineTest::TearDown();
  }

  void Draw() {
    int width = 0, height = 0;
    std::string error;
    ASSERT_TRUE(m_renderer->Render(m_pixels, width, height, error)) << error;
    ASSERT_EQ(width, kWidth);
    ASSERT_EQ(height, kHeight);
  }
  // Row 0 is the bottom of the picture.
  Color32 At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 4;
    return {m_pixels[i], m_pixels[i + 1], m_pixels[i + 2], m_pixels[i + 3]};
  }
  static void ExpectColor(Color32 got, Color32 want, int tolerance, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
  }

  Camera* MakeCamera() {
    auto* go = GameObject::Create("Main Camera");
    go->SetTag("MainCamera");
    go->transform()->SetPosition({0, 0, -10});
    auto* camera = go->AddComponent<Camera>();
    camera->SetClearFlags(CameraClearFlags::SolidColor);
    camera->SetBackgroundColor({0.2f, 0.4f, 0.6f, 0.0f});
    return camera;
  }
  GameObject* Shape(PrimitiveType type, const glm::vec3& position, float scale, const Color& color,
                    Texture2D* texture = nullptr) {
    GameObject* go = Primitives::CreatePrimitive(type);
    go->transform()->SetPosition(position);
    go->transform()->SetLocalScale(glm::vec3(scale));
    auto* material = Object::New<Material>("Standard");
    material->SetColor(color);
    material->SetMainTexture(texture);
    go->GetComponent<MeshRenderer>()->SetMaterial(material);
    return go;
  }
  // A UI object under `parent`, placed from the parent's bottom-left corner.
  static GameObject* Panel(GameObject* parent, const glm::vec2& position, const glm::vec2& size) {
    GameObject* go = GameObject::CreateUI("Panel");
    go->transform()->SetParent(parent->transform(), false);
    auto* rt = go->rectTransform();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0, 0});
    rt->SetAnchoredPosition(position);
    rt->SetSizeDelta(size);
    return go;
  }

  std::unique_ptr<Renderer> m_renderer;
  std::vector<std::uint8_t> m_pixels;
  Color m_ambient;
};

TEST_F(RendererTest, TheSceneIsDrawnTheWayTheCameraLooks) {
  Camera* camera = MakeCamera();
  Shape(PrimitiveType::Quad, {0, 0, 0}, 4, {0, 1, 0, 1});
  Shape(PrimitiveType::Cube, {6, 0, 0}, 2, {1, 0, 0, 1});    // to the right
  Shape(PrimitiveType::Sphere, {0, 4, 0}, 2, {0, 0, 1, 1});  // above
  Texture2D* checker = Object::New<Texture2D>(2, 2);
  checker->SetPixel32(0, 0, {255, 255, 0, 255});  // bottom left
  checker->SetPixel32(1, 0, {255, 0, 255, 255});
  checker->SetPixel32(0, 1, {0, 255, 255, 255});
  checker->SetPixel32(1, 1, {255, 255, 255, 255});
  Shape(PrimitiveType::Quad, {-6, 0, 0}, 3, Color::White(), checker);
  Draw();

  auto pixel = [&](const glm::vec3& world) {
    const glm::vec3 p = camera->WorldToScreenPoint(world);
    return At(static_cast<int>(p.x), static_cast<int>(p.y));
  };
  ExpectColor(pixel({0, 0, 0}), {0, 255, 0}, 2, "the green quad in the middle");
  ExpectColor(pixel({6, 0, 0}), {255, 0, 0}, 2, "the red cube on the right");
  ExpectColor(pixel({0, 4, 0}), {0, 0, 255}, 2, "the blue sphere above");
  // Texels are filtered, so colours near their centres come within a few steps.
  ExpectColor(pixel({-6.75f, -0.75f, 0}), {255, 255, 0}, 24, "the texture's bottom-left texel at the bottom left");
  ExpectColor(pixel({-5.25f, 0.75f, 0}), {255, 255, 255}, 24, "its top-right texel at the top right");
  ExpectColor(pixel({-5.25f, -0.75f, 0}), {255, 0, 255}, 24, "its bottom-right texel");
  ExpectColor(At(2, 2), {51, 102, 153}, 1, "the clear colour in the corner");
  EXPECT_EQ(At(2, 2).a, 255) << "pictures are opaque";

  // A directional light along the view lights the quad facing the camera; the ambient light
  // adds to it.
  Light::SetAmbientLight({0.2f, 0.2f, 0.2f, 1});
  auto* sun = GameObject::Create("Sun")->AddComponent<Light>();
  sun->SetIntensity(0.5f);
  Draw();
  ExpectColor(pixel({0, 0, 0}), {0, 179, 0}, 3, "ambient 0.2 + light 0.5");
  sun->transform()->SetEulerAngles({0, 180, 0});  // shining at the quad's back
  Draw();
  ExpectColor(pixel({0, 0, 0}), {0, 51, 0}, 3, "ambient only");

  // Objects on a layer the camera does not see are not drawn.
  camera->SetCullingMask(~(1 << 3));
  GameObject* hidden = Shape(PrimitiveType::Cube, {0, 0, -2}, 1, {1, 0, 0, 1});
  hidden->SetLayer(3);
  Draw();
  ExpectColor(pixel({0, 0, 0}), {0, 51, 0}, 3, "a culled cube in front");
}

TEST_F(RendererTest, TheTerrainRisesWithItsHeightsAndBlendsItsLayersByTheWeights) {
  // Looking straight down on a 32 x 32 terrain: +X to the right, +Z up the picture.
  Camera* camera = MakeCamera();
  camera->transform()->SetPosition({16, 50, 16});
  camera->transform()->SetEulerAngles({90, 0, 0});
  camera->SetOrthographic(true);
  camera->SetOrthographicSize(16);

  auto* data = Object::New<TerrainData>();
  data->SetHeightmapResolution(33);
  data->SetSize({32, 10, 32});
  data->SetAlphamapResolution(16);
  auto layer = [](Color32 color) {
    auto* texture = Object::New<Texture2D>(2, 2);
    for (int i = 0; i < 4; ++i) texture->SetPixel32(i % 2, i / 2, color);
    auto* l = Object::New<TerrainLayer>();
    l->diffuseTexture = Ref<Texture2D>(texture);
    return Ref<TerrainLayer>(l);
  };
  data->SetTerrainLayers({layer({255, 0, 0, 255}), layer({0, 0, 255, 255})});
  // Red on the left half (x < 16), blue on the right; weights are [row][column][layer].
  std::vector<float> weights;
  for (int row = 0; row < 16; ++row)
    for (int column = 0; column < 16; ++column) weights.insert(weights.end(), {column < 8 ? 1.0f : 0.0f, column < 8 ? 0.0f : 1.0f});
  data->SetAlphamaps(0, 0, 16, 16, weights);
  // A plateau of full height over samples 8 … 24 (x and z 8 … 24).
  data->SetHeights(8, 8, 17, 17, std::vector<float>(17 * 17, 1.0f));
  GameObject* terrain_object = Terrain::CreateTerrainGameObject(data);
  Terrain* terrain = terrain_object->GetComponent<Terrain>();
  terrain->Flush();
  // A green sheet at height 5: above the terrain's floor, below the plateau.
  Shape(PrimitiveType::Plane, {16, 5, 16}, 4, {0, 1, 0, 1});
  Draw();

  auto pixel = [&](float x, float z) {
    const glm::vec3 p = camera->WorldToScreenPoint({x, 0, z});
    return At(static_cast<int>(p.x), static_cast<int>(p.y));
  };
  ExpectColor(pixel(12, 12), {255, 0, 0}, 3, "the plateau's left half: the first layer");
  ExpectColor(pixel(20, 20), {0, 0, 255}, 3, "the plateau's right half: the second layer");
  ExpectColor(pixel(3, 3), {0, 255, 0}, 3, "the floor lies under the sheet");
  ExpectColor(pixel(29, 29), {0, 255, 0}, 3, "the floor lies under the sheet");

  // Weights reach the picture when the terrain flushes them.
  for (std::size_t i = 0; i < weights.size(); i += 2) std::swap(weights[i], weights[i + 1]);
  data->SetAlphamaps(0, 0, 16, 16, weights);
  terrain->Flush();
  // Lowering the plateau below the sheet hides it.
  data->SetHeights(8, 8, 17, 17, std::vector<float>(17 * 17, 0.2f));
  Draw();
  ExpectColor(pixel(12, 12), {0, 255, 0}, 3, "the lowered plateau is under the sheet");
  const std::vector<MeshRenderer*> sheets = MeshRenderer::enabledRenderers();
  for (MeshRenderer* sheet : sheets) sheet->gameObject()->SetActive(false);
  Draw();
  ExpectColor(pixel(12, 12), {0, 0, 255}, 3, "the swapped weights: the second layer on the left");
  ExpectColor(pixel(20, 20), {255, 0, 0}, 3, "and the first on the right");
}

TEST_F(RendererTest, CanvasesDrawImagesSpritesAndTextsOverTheScene) {
  MakeCamera();
  GameObject* canvas = GameObject::CreateUI("Canvas");
  canvas->AddComponent<Canvas>();
  Panel(canvas, {0, 0}, {20, 10})->AddComponent<Image>()->SetColor({1, 1, 0, 1});
  auto* faded = Panel(canvas, {140, 0}, {20, 10});
  faded->AddComponent<Image>()->SetColor({1, 1, 1, 1});
  faded->AddComponent<CanvasGroup>()->SetAlpha(0.5f);

  // A sprite from the right half of an atlas whose left half is red: no red may bleed in.
  Texture2D* atlas = Object::New<Texture2D>(4, 2);
  for (int x = 0; x < 4; ++x)
    for (int y = 0; y < 2; ++y) atlas->SetPixel32(x, y, x < 2 ? Color32{255, 0, 0, 255} : Color32{0, 0, 255, 255});
  Panel(canvas, {60, 0}, {40, 20})->AddComponent<Image>()->SetSprite(Sprite::Create(atlas, Rect{2, 0, 2, 2}));

  auto* label = Panel(canvas, {40, 40}, {80, 50})->AddComponent<Text>();
  label->SetText("沙盘");
  label->SetFontSize(36);
  label->SetAlignment(TextAnchor::MiddleCenter);
  label->SetColor(Color::White());
  Draw();

  ExpectColor(At(1, 1), {255, 255, 0}, 1, "the yellow image at the bottom-left corner");
  ExpectColor(At(25, 5), {51, 102, 153}, 1, "just right of it");
  ExpectColor(At(150, 5), {153, 178, 204}, 2, "white at half alpha over the clear colour");
  for (int x : {60, 61, 80, 98, 99}) ExpectColor(At(x, 10), {0, 0, 255}, 2, "the sprite, column " + std::to_string(x));

  // The label's glyphs are white inside its rectangle, centred, and nothing is written around it.
  int lit = 0, lit_left = 0, lit_outside = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const Color32 c = At(x, y);
      if (c.r < 200 || c.g < 200 || c.b < 200) continue;
      const bool inside = x >= 40 && x < 120 && y >= 40 && y < 90;
      if (!inside && y >= 20) ++lit_outside;
      if (inside) ++lit;
      if (inside && x < 80) ++lit_left;
    }
  EXPECT_GT(lit, 100) << "two glyphs of 36 pixels cover well over 100 pixels";
  EXPECT_GT(lit_left, lit / 4) << "centred: both halves hold a glyph";
  EXPECT_EQ(lit_outside, 0);

  canvas->SetActive(false);
  Draw();
  ExpectColor(At(1, 1), {51, 102, 153}, 1, "an inactive canvas draws nothing");
}

TEST_F(RendererTest, SnapshotsAreWholePngFilesTheRightWayUp) {
  MakeCamera();
  GameObject* canvas = GameObject::CreateUI("Canvas");
  canvas->AddComponent<Canvas>();
  Panel(canvas, {0, 80}, {kWidth, 10})->AddComponent<Image>()->SetColor({1, 0, 0, 1});  // a red top band
  const auto path = m_root / "shots" / "frame.png";
  std::string error;
  ASSERT_TRUE(m_renderer->WriteSnapshot(path, error)) << error;
  const std::string bytes = testing::ReadFile(path);
  Texture2D decoded;
  ASSERT_TRUE(decoded.LoadImage({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
  ASSERT_EQ(decoded.width(), kWidth);
  ASSERT_EQ(decoded.height(), kHeight);
  EXPECT_EQ(decoded.GetPixel32(5, kHeight - 1), (Color32{255, 0, 0, 255})) << "the band is at the top of the file";
  EXPECT_EQ(decoded.GetPixel32(5, 0), (Color32{51, 102, 153, 255}));

  EXPECT_FALSE(m_renderer->WriteSnapshot(m_root / "shots" / "frame.png" / "under-a-file.png", error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace sandtray
