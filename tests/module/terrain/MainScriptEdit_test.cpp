// The edit modes' arithmetic on small terrains, with results worked out by hand.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/module/terrain/TerrainFixture.h"

namespace sandtray::testing {
namespace {

using Samples = std::map<std::pair<int, int>, float>;  // (column, row) → height

class MainScriptEditTest : public TerrainTest {
 protected:
  // The map equals `base` everywhere except at `changed`.
  void ExpectMap(float base, const Samples& changed, const std::string& label) {
    const int r = data->heightmapResolution();
    int wrong = 0;
    for (int row = 0; row < r; ++row)
      for (int column = 0; column < r; ++column) {
        auto it = changed.find({column, row});
        const float expected = it == changed.end() ? base : it->second;
        if (std::abs(Height(column, row) - expected) > 1e-6f && ++wrong <= 5)
          ADD_FAILURE() << label << ": sample (column " << column << ", row " << row << ") is "
                        << Height(column, row) << ", expected " << expected;
      }
  }
};

// A 2 × 2 window at column 10, row 20 holding 0.2 0.4 / 0.6 0.8 on a map at 0.5, a brush of
// 0.1 0.2 / 0.3 0.4 at strength 0.25 (steps 0.025, 0.05, 0.075, 0.1), and for "Flatten" a target
// of 252 / 600 = 0.42. "Smooth" averages each sample with its neighbours inside the window only
// (the 0.5 around the window is not seen): 0.4, 1.4 / 3, 1.6 / 3, 0.6.
TEST_F(MainScriptEditTest, HeightModesApplyTheirArithmeticToTheWindowOnly) {
  const struct {
    const char* mode;
    float c10r20, c11r20, c10r21, c11r21;
  } cases[] = {
      {"Raise", 0.225f, 0.45f, 0.675f, 0.9f},
      {"Lower", 0.175f, 0.35f, 0.525f, 0.7f},
      {"Flatten", 0.225f, 0.42f, 0.525f, 0.7f},          // only 0.4 is within its step of 0.42
      {"Smooth", 0.225f, 0.45f, 1.6f / 3.0f, 0.7f},  // only 0.6 is within its step of its average
      {"", 0.2f, 0.4f, 0.6f, 0.8f},
      {"raise", 0.2f, 0.4f, 0.6f, 0.8f},  // modes are compared exactly
      {"Paint", 0.2f, 0.4f, 0.6f, 0.8f},  // paints weights (none here), never heights
  };
  MakeTerrain({});
  for (const auto& c : cases) {
    Fill(0.5f);
    Put(10, 20, {{0.2f, 0.4f}, {0.6f, 0.8f}});
    UseBrush({{0.1f, 0.2f}, {0.3f, 0.4f}}, 0.25f);
    script->terrainHeight = 252.0f;
    script->myMessage = c.mode;
    script->ModifyTerrain(10, 20);
    ExpectMap(0.5f, {{{10, 20}, c.c10r20}, {{11, 20}, c.c11r20}, {{10, 21}, c.c10r21}, {{11, 21}, c.c11r21}},
              std::string("mode \"") + c.mode + "\"");
  }
}

TEST_F(MainScriptEditTest, SmoothLeavesAFlatWindowAndLowersASpikeByAtMostItsStep) {
  MakeTerrain({});
  UseBrush({{0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}, {0.1f, 0.1f, 0.1f}}, 1.0f);
  script->myMessage = "Smooth";
  Fill(0.3f);
  script->ModifyTerrain(4, 4);
  ExpectMap(0.3f, {}, "flat window");

  // A spike of 0.9 in the middle of the 3 × 3 window: its average with its four neighbours is
  // (0.9 + 4 × 0.3) / 5 = 0.42, more than the step of 0.1 away, so it drops to 0.8. Each edge
  // neighbour sees the spike, itself and its two corners' neighbours: (0.3 × 3 + 0.9) / 4 = 0.45,
  // and rises by the step to 0.4; the corners see only edge samples and stay.
  Put(5, 5, {{0.9f}});
  script->ModifyTerrain(4, 4);
  ExpectMap(0.3f, {{{5, 5}, 0.8f}, {{5, 4}, 0.4f}, {{5, 6}, 0.4f}, {{4, 5}, 0.4f}, {{6, 5}, 0.4f}}, "spike");
}

// A 3 × 3 brush with elements 0.01 … 0.09 (row by row) at strength 1 raising a flat map at 0:
// cut by an edge, the window keeps the brush elements beyond the cut in place.
TEST_F(MainScriptEditTest, WindowsAtTheEdgesAreClippedWithoutShiftingTheFootprint) {
  const struct {
    int x, z;
    Samples changed;
  } cases[] = {
      {-1, -2, {{{0, 0}, 0.08f}, {{1, 0}, 0.09f}}},                 // brush row 2, columns 1 and 2
      {31, 32, {{{31, 32}, 0.01f}, {{32, 32}, 0.02f}}},             // brush row 0, columns 0 and 1
      {-2, 31, {{{0, 31}, 0.03f}, {{0, 32}, 0.06f}}},               // brush column 2, rows 0 and 1
      {32, -2, {{{32, 0}, 0.07f}}},                                 // brush row 2, column 0
      {33, 5, {}},                                                  // entirely past the far edge
      {-3, -3, {}},                                                 // entirely before the lower edges
      {5, 5, {{{5, 5}, 0.01f}, {{6, 5}, 0.02f}, {{7, 5}, 0.03f}, {{5, 6}, 0.04f}, {{6, 6}, 0.05f},
              {{7, 6}, 0.06f}, {{5, 7}, 0.07f}, {{6, 7}, 0.08f}, {{7, 7}, 0.09f}}},
  };
  MakeTerrain({});
  for (const auto& c : cases) {
    Fill(0.0f);
    UseBrush({{0.01f, 0.02f, 0.03f}, {0.04f, 0.05f, 0.06f}, {0.07f, 0.08f, 0.09f}}, 1.0f);
    script->myMessage = "Raise";
    script->ModifyTerrain(c.x, c.z);
    ExpectMap(0.0f, c.changed, "window at (" + std::to_string(c.x) + ", " + std::to_string(c.z) + ")");
  }
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
  EXPECT_TRUE(LinesOf(LogType::Exception).empty());
}

TEST_F(MainScriptEditTest, SetHeightActsOnceOnTheWholeMap) {
  MakeTerrain({});
  Fill(0.7f);
  script->brush = {};  // needs no brush
  script->terrainHeight = 20.0f;
  script->myMessage = "Set Height";
  script->ModifyTerrain(-50, 400);
  ExpectMap(1.0f / 30.0f, {}, "set height");
  EXPECT_EQ(script->myMessage, "");
}

TEST_F(MainScriptEditTest, NothingIsEditedWhileTheMouseIsOverOrWithoutAMatchingBrush) {
  MakeTerrain({});
  Fill(0.5f);
  script->myMessage = "Raise";
  UseBrush({{0.1f, 0.1f}, {0.1f, 0.1f}}, 1.0f);
  script->IsMouseOver();
  script->ModifyTerrain(3, 3);
  ExpectMap(0.5f, {}, "mouse over");
  script->IsMouseOut();
  script->brushSize = 3;  // the brush grid is 2 × 2: not the brush of this size
  script->ModifyTerrain(3, 3);
  ExpectMap(0.5f, {}, "brush of another size");
  script->brushSize = 2;
  script->ModifyTerrain(3, 3);
  ExpectMap(0.5f, {{{3, 3}, 0.6f}, {{4, 3}, 0.6f}, {{3, 4}, 0.6f}, {{4, 4}, 0.6f}}, "mouse out");
}

// Three layers, every cell starting at (1, 0, 0). Brush elements b at strength 1 add b × 2000
// to the painted layer, then the cell is divided by its sum.
TEST_F(MainScriptEditTest, PaintAddsToTheLayerAndKeepsEachCellSummingToOne) {
  MakeTerrain({.layers = 3});
  const int a = data->alphamapResolution();
  auto weights = [&](int column, int row) {
    return data->GetAlphamaps(column, row, 1, 1);
  };
  const std::vector<float> untouched{1.0f, 0.0f, 0.0f};

  UseBrush({{1e-4f, 2e-4f}, {3e-4f, 4e-4f}}, 1.0f);  // adds 0.2, 0.4 / 0.6, 0.8
  script->myMessage = "Paint";
  script->SetPaint(1);
  const std::vector<float> before_heights = Heights();
  script->ModifyTerrain(4, 6);
  const struct {
    int column, row;
    float w0, w1;
  } painted[] = {
      {4, 6, 1.0f / 1.2f, 0.2f / 1.2f},
      {5, 6, 1.0f / 1.4f, 0.4f / 1.4f},
      {4, 7, 1.0f / 1.6f, 0.6f / 1.6f},
      {5, 7, 1.0f / 1.8f, 0.8f / 1.8f},
  };
  for (const auto& p : painted) {
    const auto w = weights(p.column, p.row);
    EXPECT_NEAR(w[0], p.w0, 1e-6f) << p.column << ", " << p.row;
    EXPECT_NEAR(w[1], p.w1, 1e-6f) << p.column << ", " << p.row;
    EXPECT_EQ(w[2], 0.0f);
    EXPECT_NEAR(w[0] + w[1] + w[2], 1.0f, 1e-6f);
  }
  EXPECT_EQ(weights(3, 6), untouched);
  EXPECT_EQ(weights(6, 7), untouched);
  EXPECT_EQ(weights(4, 8), untouched);
  EXPECT_EQ(Heights(), before_heights) << "painting leaves the heights";
  EXPECT_EQ(terrain->flushedAlphamapVersion(), data->alphamapVersion()) << "the paint is flushed for drawing";

  // The layer that already has all the weight stays as it is.
  script->SetPaint(0);
  script->ModifyTerrain(10, 10);
  EXPECT_EQ(weights(10, 10), untouched);
  EXPECT_EQ(weights(11, 11), untouched);

  // At the far corner the window is cut at the weight map's last cell (one less than the
  // height map's): only brush element [0, 0] lands, on cell (a − 1, a − 1).
  script->SetPaint(2);
  script->ModifyTerrain(a - 1, a - 1);
  const auto corner = weights(a - 1, a - 1);
  EXPECT_NEAR(corner[0], 1.0f / 1.2f, 1e-6f);
  EXPECT_NEAR(corner[2], 0.2f / 1.2f, 1e-6f);

  // A layer the terrain does not have changes nothing.
  const std::vector<float> all = data->alphamaps();
  for (int layer : {3, -1}) {
    script->SetPaint(layer);
    script->ModifyTerrain(4, 6);
    EXPECT_EQ(data->alphamaps(), all) << "layer " << layer;
  }
}

TEST_F(MainScriptEditTest, BrushSizeFollowsTheHeightmapResolutionTable) {
  const struct {
    float requested;
    int resolution;
    int size;
  } cases[] = {
      {100.7f, 513, 50}, {100.7f, 1025, 100}, {100.7f, 33, 3},   {100.7f, 65, 6},    {100.7f, 129, 12},
      {100.7f, 257, 25}, {100.7f, 2049, 200}, {100.7f, 4097, 400}, {100.7f, 1000, 100}, {-5.9f, 1025, -5},
  };
  MakeTerrain({});
  for (const auto& c : cases) {
    script->_hightmapResolution = c.resolution;
    script->ChangeBrushSize(c.requested);
    EXPECT_EQ(script->brushSize, c.size) << c.requested << " at " << c.resolution;
    EXPECT_FLOAT_EQ(script->myBrushSize, c.requested);
  }
}

TEST_F(MainScriptEditTest, SettersAndResolutionsChangeWhatTheyName) {
  MakeTerrain({});
  script->AdjustStrength(0.75f);
  script->AdjustTerrainTarget(120.0f);
  EXPECT_EQ(script->brushStrength, 0.75f);
  EXPECT_EQ(script->terrainHeight, 120.0f);
  EXPECT_EQ(script->flattenHeight, 120.0f);
  script->AdjustFlattenTarget(33.0f);
  EXPECT_EQ(script->flattenHeight, 33.0f);
  EXPECT_EQ(script->terrainHeight, 120.0f) << "the flatten target alone leaves the edit target";

  script->_baseDetailResolutions = 512;
  script->ResolutionSetter();
  EXPECT_EQ(script->_alphamapTextureResolution, 512);
  EXPECT_EQ(script->_baseMapTextureResolution, 512);
  EXPECT_EQ(script->_detailResolution, 512);
  EXPECT_EQ(script->_hightmapResolution, 513);
}

}  // namespace
}  // namespace sandtray::testing
