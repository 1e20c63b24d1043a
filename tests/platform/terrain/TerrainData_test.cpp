/*
 * Checks how TerrainData stores, changes and announces its two maps, the height samples and the
 * per-cell layer weights. Values reach the maps by window writes that take effect at once, or by a
 * TerrainMapFill that is filled apart from the live map and then adopted whole. Change listeners
 * record what is announced and when: height writes can be held back until SyncHeightmap, and
 * weight writes until Terrain::Flush. The refusal tests keep a copy of a map and compare it
 * afterwards, so an error that left even one value changed would show.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/scene/GameObject.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainData.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;

class TerrainDataTest : public testing::EngineTest {
 protected:
  // Setting a resolution flattens the heights, so samples are written after this returns. The map
  // may be larger or smaller than asked for, because the resolution is rounded.
  TerrainData* Data(int resolution) {
    auto* data = Object::New<TerrainData>();
    data->SetHeightmapResolution(resolution);
    return data;
  }
};

TEST_F(TerrainDataTest, ResolutionsRoundToPowersOfTwoPlusOneAndFlattenTheMap) {
  // One less than the result is a power of two: 100 gives 128 + 1 = 129 and 1000 gives 1024 + 1 =
  // 1025. Requests beyond either end are held to 33 and 4097, and a size that already has the
  // right form is kept.
  const struct {
    int asked, got;
  } cases[] = {{0, 33}, {-7, 33}, {33, 33}, {100, 129}, {513, 513}, {1000, 1025}, {1025, 1025}, {5000, 4097}};
  for (const auto& c : cases) {
    auto* data = Data(c.asked);
    EXPECT_EQ(data->heightmapResolution(), c.got) << c.asked;
    EXPECT_EQ(data->heights().size(), static_cast<std::size_t>(c.got) * c.got) << c.asked;
  }
  // Asking for the resolution the map already has still clears it, so the 0.5 written here must
  // read back as 0.
  auto* data = Data(33);
  data->SetHeights(0, 0, 1, 1, std::vector<float>{0.5f});
  data->SetHeightmapResolution(33);
  EXPECT_EQ(data->GetHeights(0, 0, 1, 1), std::vector<float>{0.0f});
  data->SetSize({1000, 600, 500});
  // 33 samples have 32 gaps between them, so the spacing along x is 1000 / 32 = 31.25. The middle
  // component is the full height, since stored heights run from 0 to 1.
  EXPECT_EQ(data->heightmapScale(), glm::vec3(1000.0f / 32, 600.0f, 500.0f / 32));
}

TEST_F(TerrainDataTest, WindowsAreRowsOfColumnsFromTheirLowerCorner) {
  auto* data = Data(33);
  data->SetSize({32, 10, 32});
  // Two rows of three: row 0 = 0.1 0.2 0.3, row 1 = 0.4 0.5 0.6, at column 3, row 1.
  data->SetHeights(3, 1, 3, 2, std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
  // A sample lies at row * 33 + column, so moving up one row in the window skips 33 values in the
  // map, not the window's width of 3.
  const auto& all = data->heights();
  EXPECT_FLOAT_EQ(all[1 * 33 + 3], 0.1f);
  EXPECT_FLOAT_EQ(all[1 * 33 + 5], 0.3f);
  EXPECT_FLOAT_EQ(all[2 * 33 + 3], 0.4f);
  // The stored value is 0.6 and the terrain is 10 high, which gives 6. GetHeights returns the
  // stored values without this scaling.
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
  // Every sample gets its own value, from 0 up to 1088 / 1089, so a write to the wrong place
  // changes the comparison below. All are inside 0 to 1, so clamping leaves the ramp as it is.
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
  // An empty window may start at column 33, one past the last, because it touches no sample. The
  // INT_MAX rows matter because 1 + INT_MAX does not fit in an int, so a bounds check made on that
  // plain sum could not be relied on.
  for (const auto& c : cases) {
    const std::string what = std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.width) + "x" +
                             std::to_string(c.height);
    if (c.fits) {
      const auto window = data->GetHeights(c.x, c.y, c.width, c.height);
      EXPECT_EQ(window.size(), static_cast<std::size_t>(c.width) * c.height) << what;
      // Writing back the values just read leaves the map equal to the ramp, so the comparison at
      // the end of the loop serves both branches.
      EXPECT_NO_THROW(data->SetHeights(c.x, c.y, c.width, c.height, window)) << what;
    } else {
      EXPECT_ANY_THROW(data->GetHeights(c.x, c.y, c.width, c.height)) << what;
      // Small windows get the matching number of values, so the position is what gets them refused
      // and not the count. The huge and negative widths get a single value, which avoids a vector
      // of INT_MAX floats or a negative size. No ramp value is 1, so any write would show.
      std::vector<float> ones(c.width > 0 && c.width < 100 && c.height > 0 ? c.width * c.height : 1, 1.0f);
      EXPECT_ANY_THROW(data->SetHeights(c.x, c.y, c.width, c.height, ones)) << what;
    }
    EXPECT_EQ(data->heights(), ramp) << what;
  }
  // The error names the window and the map.
  try {
    // Three columns from 31 end at 31 + 3 - 1 = 33, one past the last column, 32.
    data->SetHeights(31, 0, 3, 1, std::vector<float>{1, 1, 1});
    FAIL() << "no error";
  } catch (const std::out_of_range& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("columns 31 … 33"));
    EXPECT_THAT(error.what(), ::testing::HasSubstr("height map of 33 × 33"));
  }
  // A count that does not match the window, or a value that is not a number, writes nothing.
  EXPECT_THROW(data->SetHeights(0, 0, 2, 2, std::vector<float>{1, 1, 1}), std::invalid_argument);
  // The first value is valid and differs from the 0 stored there, so checking and writing value by
  // value would already have changed the map before reaching the NaN.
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
  // Layers are the innermost index: (row 2 * 16 + column 3) * 2 layers + layer 1 = 71.
  EXPECT_FLOAT_EQ(data->alphamaps()[(2 * 16 + 3) * 2 + 1], 0.75f);
  EXPECT_THAT(data->GetAlphamaps(4, 2, 1, 1), ElementsAre(0.5f, 0.5f));
  const auto version = data->alphamapVersion();
  // A third layer keeps the two others' weights.
  data->SetTerrainLayers({data->terrainLayers()[0], data->terrainLayers()[1], Ref<TerrainLayer>()});
  // An empty layer reference still counts as a layer and gets a weight of 0 in each cell. The
  // stored values move to a stride of 3, so the version has to rise even though no weight was
  // written.
  EXPECT_THAT(data->GetAlphamaps(3, 2, 1, 1), ElementsAre(0.25f, 0.75f, 0.0f));
  EXPECT_GT(data->alphamapVersion(), version);
  // Edges of the weight map, as for heights.
  EXPECT_NO_THROW(data->GetAlphamaps(15, 15, 1, 1));
  EXPECT_THROW(data->GetAlphamaps(15, 15, 2, 1), std::out_of_range);
  // Three values are right for one cell of three layers, so only the column is at fault here. The
  // next call has a valid cell and one value too few.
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
  // The announced window is the smallest that holds both writes. Columns 10 to 11 and 30 give x =
  // 10 and width 30 - 10 + 1 = 21; rows 20 to 21 and 5 give y = 5 and height 21 - 5 + 1 = 17.
  EXPECT_EQ(heard[0].x, 10);
  EXPECT_EQ(heard[0].y, 5);
  EXPECT_EQ(heard[0].width, 21);
  EXPECT_EQ(heard[0].height, 17);
  data->SyncHeightmap();  // nothing new
  EXPECT_EQ(heard.size(), 1u);
  // Listeners hear of the destruction before DestroyImmediate returns, so they can drop what they
  // built on the data.
  Object::DestroyImmediate(data);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].kind, TerrainChange::Kind::Destroyed);
}

TEST_F(TerrainDataTest, FlushHandsTheWrittenWeightsToRenderers) {
  auto* data = Data(33);
  data->SetAlphamapResolution(16);
  data->SetTerrainLayers({Ref<TerrainLayer>(Object::New<TerrainLayer>())});
  GameObject* object = Terrain::CreateTerrainGameObject(data);
  auto* terrain = object->GetComponent<Terrain>();
  int flushes = 0;
  // Added after the layers are set and the terrain is made, so only changes from here on are
  // counted.
  data->AddChangeListener([&](const TerrainChange& c) { flushes += c.kind == TerrainChange::Kind::Alphamaps; });
  data->SetAlphamaps(0, 0, 1, 1, std::vector<float>{0.5f});
  EXPECT_EQ(flushes, 0);
  // The write raises the data's version at once but tells no listener. The terrain's flushed
  // version stays behind until Flush brings the two level.
  EXPECT_LT(terrain->flushedAlphamapVersion(), data->alphamapVersion());
  terrain->Flush();
  EXPECT_EQ(flushes, 1);
  EXPECT_EQ(terrain->flushedAlphamapVersion(), data->alphamapVersion());
  EXPECT_EQ(object->name(), "Terrain");
  EXPECT_EQ(Terrain::activeTerrain(), terrain);
  object->SetActive(false);
  EXPECT_EQ(Terrain::activeTerrain(), nullptr);
}

// Fills `fill` stretch by stretch with value(i) for map index i; false when a stretch is refused.
template <typename Value>
bool FillWith(TerrainMapFill& fill, Value value) {
  // Room is asked for anew on each pass because Accept moves the fill forward. Until Accept is
  // called, filled() is the map index of the room's first value, which makes filled() + k the
  // index of room[k]. A refused stretch leaves the fill incomplete.
  while (!fill.complete()) {
    const std::span<float> room = fill.Room();
    for (std::size_t k = 0; k < room.size(); ++k) room[k] = value(fill.filled() + k);
    if (!fill.Accept(room.size())) return false;
  }
  return true;
}

TEST_F(TerrainDataTest, AWholeMapFilledInStretchesIsCheckedClampedAndAdoptedAsTheMap) {
  auto* data = Data(257);  // 66049 heights: more than one stretch
  data->SetAlphamapResolution(128);
  data->SetTerrainLayers({Ref<TerrainLayer>(Object::New<TerrainLayer>()), Ref<TerrainLayer>(Object::New<TerrainLayer>())});
  std::vector<TerrainChange> heard;
  const int token = data->AddChangeListener([&](const TerrainChange& c) { heard.push_back(c); });
  const auto height = [](std::size_t i) { return static_cast<float>(i % 7) * 0.5f - 1.0f; };  // -1 … 2

  TerrainMapFill heights(*data, TerrainMapFill::Map::Heights);
  ASSERT_EQ(heights.expected(), 257u * 257u);
  ASSERT_TRUE(FillWith(heights, height));
  const auto height_version = data->heightmapVersion();
  data->AdoptHeights(std::move(heights));
  ASSERT_EQ(data->heights().size(), 257u * 257u);
  // The picks cover both clamps and the last sample: index 0 gives -1 and becomes 0, index 3 gives
  // 0.5 and stays, index 6 gives 2 and becomes 1, and 66048 is 257 * 257 - 1.
  for (std::size_t i : {std::size_t{0}, std::size_t{3}, std::size_t{6}, std::size_t{40000}, std::size_t{66048}})
    EXPECT_EQ(data->heights()[i], std::clamp(height(i), 0.0f, 1.0f)) << i;
  EXPECT_GT(data->heightmapVersion(), height_version);
  ASSERT_EQ(heard.size(), 1u);  // the whole map, at once
  EXPECT_EQ(heard[0].kind, TerrainChange::Kind::Heights);
  EXPECT_EQ(heard[0].x, 0);
  EXPECT_EQ(heard[0].y, 0);
  EXPECT_EQ(heard[0].width, 257);
  EXPECT_EQ(heard[0].height, 257);
  data->RemoveChangeListener(token);

  // Weights are taken as they are, not clamped.
  TerrainMapFill weights(*data, TerrainMapFill::Map::Alphamaps);
  ASSERT_EQ(weights.expected(), 128u * 128u * 2u);
  ASSERT_TRUE(FillWith(weights, height));
  const auto weight_version = data->alphamapVersion();
  data->AdoptAlphamaps(std::move(weights));
  EXPECT_EQ(data->alphamaps()[0], -1.0f);
  EXPECT_EQ(data->alphamaps()[6], 2.0f);
  EXPECT_EQ(data->alphamaps()[32767], height(32767));
  EXPECT_GT(data->alphamapVersion(), weight_version);
}

TEST_F(TerrainDataTest, FillsThatAreNotFiniteIncompleteOrNotOfTheMapAreRefusedAndTheMapStays) {
  auto* data = Data(257);
  data->SetAlphamapResolution(16);
  data->SetTerrainLayers({Ref<TerrainLayer>(Object::New<TerrainLayer>())});
  data->SetHeights(0, 0, 1, 1, std::vector<float>{0.5f});
  const std::vector<float> heights_before = data->heights();

  // A value that is not finite stops the fill at its stretch, wherever in the stretch it is.
  const struct {
    float bad;
    std::size_t at;
  } bad_values[] = {{std::numeric_limits<float>::quiet_NaN(), 40000},
                    {std::numeric_limits<float>::infinity(), 0},
                    {-std::numeric_limits<float>::infinity(), 66048},
                    {-std::numeric_limits<float>::quiet_NaN(), 32767}};
  // The bad values stand at the first index, the last index and two between, so both the first
  // stretch and later ones are tried.
  for (const auto& c : bad_values) {
    TerrainMapFill fill(*data, TerrainMapFill::Map::Heights);
    EXPECT_FALSE(FillWith(fill, [&](std::size_t i) { return i == c.at ? c.bad : 0.25f; })) << c.at;
    EXPECT_EQ(fill.bad_index(), c.at);
    EXPECT_FALSE(fill.complete());
    // A refused stretch is not counted, not even the good values ahead of the bad one, so filled()
    // stays at or before the bad index.
    EXPECT_LE(fill.filled(), c.at);
    EXPECT_THROW(data->AdoptHeights(std::move(fill)), std::invalid_argument) << c.at;
  }

  // Fills that do not match the map: wrong map, made before the map changed size, incomplete.
  TerrainMapFill weights(*data, TerrainMapFill::Map::Alphamaps);
  ASSERT_TRUE(FillWith(weights, [](std::size_t) { return 0.5f; }));
  EXPECT_THROW(data->AdoptHeights(std::move(weights)), std::invalid_argument);
  TerrainMapFill smaller(*Data(33), TerrainMapFill::Map::Heights);
  ASSERT_TRUE(FillWith(smaller, [](std::size_t) { return 0.5f; }));
  EXPECT_THROW(data->AdoptHeights(std::move(smaller)), std::invalid_argument);
  TerrainMapFill heights(*data, TerrainMapFill::Map::Heights);
  ASSERT_TRUE(FillWith(heights, [](std::size_t) { return 0.5f; }));
  EXPECT_THROW(data->AdoptAlphamaps(std::move(heights)), std::invalid_argument);
  TerrainMapFill one_layer(*data, TerrainMapFill::Map::Alphamaps);
  ASSERT_TRUE(FillWith(one_layer, [](std::size_t) { return 0.5f; }));
  // The second layer doubles the weight map from 256 to 512 values after the fill was completed
  // for 256. The copy is taken after this call because the call itself changes the weights.
  data->SetTerrainLayers({data->terrainLayers()[0], Ref<TerrainLayer>()});
  const std::vector<float> two_layers_before = data->alphamaps();
  EXPECT_THROW(data->AdoptAlphamaps(std::move(one_layer)), std::invalid_argument);
  TerrainMapFill part(*data, TerrainMapFill::Map::Heights);
  const std::span<float> room = part.Room();
  std::fill(room.begin(), room.end(), 0.5f);
  ASSERT_TRUE(part.Accept(room.size()));
  // Accepting more than the room held is a misuse and throws, whereas a value that is not finite
  // makes Accept return false.
  EXPECT_THROW(part.Accept(part.expected()), std::invalid_argument);  // more than the room held
  EXPECT_THROW(data->AdoptHeights(std::move(part)), std::invalid_argument);

  // The fills held 0.25 or 0.5 throughout while the live map is 0.5 at one sample and 0 elsewhere,
  // so an adopted fill could not pass for the old map.
  EXPECT_EQ(data->heights(), heights_before);
  EXPECT_EQ(data->alphamaps(), two_layers_before);
}

}  // namespace
}  // namespace sandtray
