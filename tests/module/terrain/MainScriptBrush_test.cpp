// Brush construction: resampled sizes, luma over 255, orientation, and rebuilding on change.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/assets/RenderTexture.h"
#include "tests/module/terrain/TerrainFixture.h"

namespace sandtray::testing {
namespace {

// Checks how MainScript turns an image into a grid of floats and when the script builds that grid
// again. Uniform supplies images of one colour, whose resampled value is known at any size. The
// construction tests call the static GenerateBrush and ResizeBrush on images alone. The rebuild
// test needs a terrain and running frames, because it watches the script's own brush field from
// one frame to the next.
Texture2D* Uniform(int width, int height, Color32 colour) {
  auto* image = Object::New<Texture2D>(width, height);
  image->SetPixels32(std::vector<Color32>(static_cast<std::size_t>(width) * height, colour));
  return image;
}

class MainScriptBrushTest : public TerrainTest {};

TEST_F(MainScriptBrushTest, BrushValuesAreTheResampledLumaOver255) {
  const struct {
    Color32 colour;
    float luma;  // 0.299 R + 0.587 G + 0.114 B of channels in 0 … 1
  } cases[] = {
      {{255, 0, 0, 255}, 0.299f}, {{0, 255, 0, 255}, 0.587f}, {{0, 0, 255, 255}, 0.114f},
      {{255, 255, 255, 255}, 1.0f}, {{51, 51, 51, 255}, 0.2f}, {{0, 0, 0, 0}, 0.0f},
      {{255, 255, 255, 0}, 1.0f},  // alpha plays no part
  };
  for (const auto& c : cases)
    for (int size : {1, 4, 12}) {  // reductions and an enlargement of an 8 × 8 image
      const FloatGrid brush = MainScript::GenerateBrush(Uniform(8, 8, c.colour), size);
      ASSERT_EQ(brush.rows, size);
      ASSERT_EQ(brush.columns, size);
      // The stored value is divided by 255 a second time, so white is about 0.00392 and the grey
      // of 51 about 0.00078. The tolerance has to stay far below such small numbers to tell the
      // colours apart.
      for (float v : brush.values) EXPECT_NEAR(v, c.luma / 255.0f, 1e-7f) << "size " << size;
    }
}

TEST_F(MainScriptBrushTest, BrushRowsRunFromTheImagesBottomAndReductionsAverage) {
  // Bottom two pixel rows white, top two black: brush row 0 is the bottom.
  auto* image = Uniform(4, 4, {0, 0, 0, 255});
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) image->SetPixel32(x, y, {255, 255, 255, 255});
  // Going from 4 to 2, each brush element covers a 2 × 2 block of a single colour, so the results
  // are exactly white or black with no blend across the boundary.
  const FloatGrid halves = MainScript::GenerateBrush(image, 2);
  EXPECT_NEAR(halves.at(0, 0), 1.0f / 255.0f, 1e-7f);
  EXPECT_NEAR(halves.at(0, 1), 1.0f / 255.0f, 1e-7f);
  EXPECT_NEAR(halves.at(1, 0), 0.0f, 1e-7f);
  EXPECT_NEAR(halves.at(1, 1), 0.0f, 1e-7f);

  // Greys 0, 60, 120 and 180 reduce to one pixel of their mean, 90.
  auto* greys = Object::New<Texture2D>(2, 2);
  greys->SetPixel32(0, 0, {0, 0, 0, 255});
  greys->SetPixel32(1, 0, {60, 60, 60, 255});
  greys->SetPixel32(0, 1, {120, 120, 120, 255});
  greys->SetPixel32(1, 1, {180, 180, 180, 255});
  // The greys average to (0 + 60 + 120 + 180) / 4 = 90. The luma weights sum to 1, so the grey
  // stays 90 / 255, and the second division gives about 0.00138.
  const FloatGrid one = MainScript::GenerateBrush(greys, 1);
  ASSERT_EQ(one.values.size(), 1u);
  EXPECT_NEAR(one.values[0], 90.0f / 255.0f / 255.0f, 1e-7f);
}

TEST_F(MainScriptBrushTest, ResizeMakesANewImageAndRefusesWhatCannotBeDrawn) {
  auto* source = Uniform(16, 8, {10, 20, 30, 255});
  // Width and height differ in both source and result, so swapping the two would be noticed.
  Texture2D* resized = MainScript::ResizeBrush(source, 5, 3, FilterMode::Trilinear);
  ASSERT_NE(resized, nullptr);
  EXPECT_NE(resized, source);
  EXPECT_EQ(resized->width(), 5);
  EXPECT_EQ(resized->height(), 3);
  EXPECT_EQ(resized->GetPixel32(4, 2), (Color32{10, 20, 30, 255}));
  EXPECT_EQ(source->width(), 16) << "the source keeps its size";
  EXPECT_EQ(RenderTexture::active(), nullptr) << "the active target is given back";

  const struct {
    const char* label;
    const Texture2D* image;
    int size;
  } refused[] = {{"no image", nullptr, 4}, {"empty image", Object::New<Texture2D>(), 4}, {"size 0", source, 0},
                 {"negative size", source, -3}};
  for (const auto& r : refused) {
    EXPECT_TRUE(MainScript::GenerateBrush(r.image, r.size).empty()) << r.label;
    // Only the rows whose image is at fault reach ResizeBrush; the rows with a bad size check
    // GenerateBrush alone.
    if (r.size > 0) EXPECT_EQ(MainScript::ResizeBrush(r.image, r.size, r.size, FilterMode::Trilinear), nullptr);
  }
  EXPECT_TRUE(Logged(LogType::Error, "missing or empty"));
}

TEST_F(MainScriptBrushTest, TheBrushIsRebuiltWhenItsImageOrSizeChangesAndOnlyThen) {
  MakeTerrain({});
  script->brushTexture = {Ref<Texture2D>(Uniform(8, 8, {255, 255, 255, 255})),
                          Ref<Texture2D>(Uniform(8, 8, {51, 51, 51, 255}))};
  script->SetBrush(0);
  script->ChangeBrushSize(4.0f);
  ASSERT_EQ(script->brush.rows, 4);
  EXPECT_NEAR(script->brush.at(3, 3), 1.0f / 255.0f, 1e-7f);
  script->isTerrain = true;
  // The first frame runs before the mark is written, so start-up work cannot be mistaken for a
  // rebuild.
  RunFrame();

  script->brush.at(0, 0) = 42.0f;  // a mark that a rebuild would wipe out
  RunFrames(2);
  EXPECT_EQ(script->brush.at(0, 0), 42.0f) << "nothing changed: the brush is not rebuilt";

  script->brushSize = 6;  // written directly, as scripts may
  RunFrame();
  ASSERT_EQ(script->brush.rows, 6);
  EXPECT_NEAR(script->brush.at(0, 0), 1.0f / 255.0f, 1e-7f);

  // Only the index changes here and the size stays 6, so element (5, 5) is the last one of the new
  // grid.
  script->selectedBrush = 1;
  RunFrame();
  EXPECT_NEAR(script->brush.at(5, 5), 0.2f / 255.0f, 1e-7f);

  script->SetBrush(7);  // no such image: no brush, so no edit
  EXPECT_TRUE(script->brush.empty());
  EXPECT_TRUE(Logged(LogType::Warning, "no brush image at index 7"));
}

}  // namespace
}  // namespace sandtray::testing
