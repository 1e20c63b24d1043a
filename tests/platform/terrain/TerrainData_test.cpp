#include <climits>
#include <cmath>
#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/terrain/TerrainData.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;

class TerrainDataTest : public testing::EngineTest {
 protected:
  TerrainData* Data(int resolution) {
    auto* data = Object::New<TerrainData>();
    data->SetHeightmapResolution(resolution);
    return data;
  }
};

TEST_F(TerrainDataTest, ResolutionsRoundToPowersOfTwoPlusOneAndFlattenTheMap) {
  const struct {
    int asked, got;
  } cases[] = {{0, 33}, {-7, 33}, {33, 33}, {100, 129}, {513, 513}, {1000, 1025}, {1025, 1025}, {5000, 4097}};
  for (const auto& c : cases) {
    auto* data = Data(c.asked);
    EXPECT_EQ(data->heightmapResolution(), c.got) << c.asked;
    EXPECT_EQ(data->heights().size(), static_cast<std::size_t>(c.got) * c.got) << c.asked;
  }
  auto* data = Data(33);
  data->SetHeights(0, 0, 1, 1, std::vector<float>{0.5f});
  data->SetHeightmapResolution(33);
  EXPECT_EQ(data->GetHeights(0, 0, 1, 1), std::vector<float>{0.0f});
  data->SetSize({1000, 600, 500});
  EXPECT_EQ(data->heightmapScale(), glm::vec3(1000.0f / 32, 600.0f, 500.0f / 32));
}

TEST_F(TerrainDataTest, WindowsAreRowsOfColumnsFromTheirLowerCorner) {
  auto* data = Data(33);
  data->SetSize({32, 10, 32});
  // Two rows of three: row 0 = 0.1 0.2 0.3, row 1 = 0.4 0.5 0.6, at column 3, row 1.
  data->SetHeights(3, 1, 3, 2, std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
  const auto& all = data->heights();
  EXPECT_FLOAT_EQ(all[1 * 33 + 3], 0.1f);
  EXPECT_FLOAT_EQ(all[1 * 33 + 5], 0.3f);
  EXPECT_FLOAT_EQ(all[2 * 33 + 3], 0.4f);
  EXPECT_FLOAT_EQ(data->GetHeight(5, 2), 6.0f);  // column 5, row 2, in world units
  EXPECT_THAT(data->GetHeights(4, 1, 2, 2), ElementsAre(0.2f, 0.3f, 0.5f, 0.6f));
  // Between samples the height is bilinear: halfway from column 3 to 4 on row 1.
  EXPECT_NEAR(data->GetInterpolatedHeight(3.5f / 32, 1.0f / 32), 1.5f, 1e-4f);
  // Written heights are clamped to the normalised range.
  data->SetHeights(0, 0, 2, 1, std::vector<float>{-1.0f, 7.0f});
  EXPECT_THAT(data->GetHeights(0, 0, 2, 1), ElementsAre(0.0f, 1.0f));
}

TEST_F(TerrainDataTest, WindowsOutsideTheMapAreRefusedAndWriteNothing) {
  auto* data = Data(33);
  std::vector<float> ramp(33 * 33);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / ramp.size();
  data->SetHeights(0, 0, 33, 33, ramp);
  const struct {
    int x, y, width, height;
    bool fits;
  } cases[] = {
      {0, 0, 33, 33, true},     {32, 32, 1, 1, true},        {30, 0, 3, 33, true},   {0, 0, 0, 0, true},
      {33, 0, 0, 5, true},      {31, 0, 3, 1, false},        {0, 31, 1, 3, false},   {-1, 0, 2, 2, false},
      {0, -1, 2, 2, false},     {33, 33, 1, 1, false},       {0, 0, 34, 1, false},   {1, 1, INT_MAX, 1, false},
      {INT_MAX, 0, 1, 1, false}, {0, 0, -1, 2, false},
  };
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                             std::to_string(c.height);
    if (c.fits) {
      const auto window = data->GetHeights(c.x, c.y, c.width, c.height);
      EXPECT_EQ(window.size(), static_cast<std::size_t>(c.width) * c.height) << what;
      EXPECT_NO_THROW(data->SetHeights(c.x, c.y, c.width, c.height, window)) << what;
    } else {
      EXPECT_ANY_THROW(data->GetHeights(c.x, c.y, c.width, c.height)) << what;
      std::vector<float> ones(c.width > 0 && c.width < 100 && c.height > 0 ? c.width * c.height : 1, 1.0f);
      EXPECT_ANY_THROW(data->SetHeights(c.x, c.y, c.width, c.height, ones)) << what;
    }
    EXPECT_EQ(data->heights(), ramp) << what;
  }
  // The error names the window and the map.
  try {
    data->SetHeights(31, 0, 3, 1, std::vector<float>{1, 1, 1});
    FAIL() << "no error";
  } catch (const std::out_of_range& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("columns 31 … 33"));
    EXPECT_THAT(error.what(), ::testing::HasSubstr("height map of 33 × 33"));
  }
  // A count that does not match the window, or a value that is not a number, writes nothing.
  EXPECT_THROW(data->SetHeights(0, 0, 2, 2, std::vector<float>{1, 1, 1}), std::invalid_argument);
  EXPECT_THROW(data->SetHeights(0, 0, 2, 1, std::vector<float>{1, std::numeric_limits<float>::quiet_NaN()}),
               std::invalid_argument);
  EXPECT_EQ(data->heights(), ramp);
}

TEST_F(TerrainDataTest, WeightsAreRowsOfCellsOfLayers) {
  auto* data = Data(33);
  data->SetAlphamapResolution(16);
  EXPECT_EQ(data->alphamapLayers(), 0);
  EXPECT_TRUE(data->GetAlphamaps(0, 0, 16, 16).empty());
  data->SetTerrainLayers({Ref<TerrainLayer>(Object::New<TerrainLayer>()), Ref<TerrainLayer>(Object::New<TerrainLayer>())});
  // A first layer starts at full weight everywhere.
  EXPECT_THAT(data->GetAlphamaps(15, 15, 1, 1), ElementsAre(1.0f, 0.0f));
  // Cell [row 2, column 3] and [row 2, column 4], two layers each.
  data->SetAlphamaps(3, 2, 2, 1, std::vector<float>{0.25f, 0.75f, 0.5f, 0.5f});
  EXPECT_FLOAT_EQ(data->alphamaps()[(2 * 16 + 3) * 2 + 1], 0.75f);
  EXPECT_THAT(data->GetAlphamaps(4, 2, 1, 1), ElementsAre(0.5f, 0.5f));
  const auto version = data->alphamapVersion();
  // A third layer keeps the two others' weights.
  data->SetTerrainLayers({data->terrainLayers()[0], data->terrainLayers()[1], Ref<TerrainLayer>()});
  EXPECT_THAT(data->GetAlphamaps(3, 2, 1, 1), ElementsAre(0.25f, 0.75f, 0.0f));
  EXPECT_GT(data->alphamapVersion(), version);
  // Edges of the weight map, as for heights.
  EXPECT_NO_THROW(data->GetAlphamaps(15, 15, 1, 1));
  EXPECT_THROW(data->GetAlphamaps(15, 15, 2, 1), std::out_of_range);
  EXPECT_THROW(data->SetAlphamaps(-1, 0, 1, 1, std::vector<float>{1, 0, 0}), std::out_of_range);
  EXPECT_THROW(data->SetAlphamaps(0, 0, 1, 1, std::vector<float>{1, 0}), std::invalid_argument);
  EXPECT_THAT(data->GetAlphamaps(0, 0, 1, 1), ElementsAre(1.0f, 0.0f, 0.0f));
}

TEST_F(TerrainDataTest, DelayedWritesReachListenersAsOneWindowAtSync) {
  auto* data = Data(65);
  std::vector<TerrainChange> heard;
  data->AddChangeListener([&](const TerrainChange& c) { heard.push_back(c); });
  data->SetHeightsDelayLOD(10, 20, 2, 2, std::vector<float>(4, 0.5f));
  data->SetHeightsDelayLOD(30, 5, 1, 1, std::vector<float>{0.5f});
  EXPECT_TRUE(heard.empty());
  data->SyncHeightmap();
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, TerrainChange::Kind::Heights);
  EXPECT_EQ(heard[0].x, 10);
  EXPECT_EQ(heard[0].y, 5);
  EXPECT_EQ(heard[0].width, 21);
  EXPECT_EQ(heard[0].height, 17);
  data->SyncHeightmap();  // nothing new
  EXPECT_EQ(heard.size(), 1u);
  Object::DestroyImmediate(data);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].kind, TerrainChange::Kind::Destroyed);
}

}  // namespace
}  // namespace sandtray
