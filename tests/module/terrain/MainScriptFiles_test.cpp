// Terrain files: names, bytes, round trips and every refusal, on a 33 × 33 terrain with a
// 16 × 16 weight map of two layers.
#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/runtime/Application.h"
#include "platform/scene/TypeRegistry.h"
#include "tests/module/terrain/TerrainFixture.h"

namespace sandtray::testing {
namespace {

namespace fs = std::filesystem;

// Saves a terrain's heights and layer weights as a pair of files, loads them back, and checks what
// reaches the disk, the terrain and the log, including when a file or a name is refused. The
// fixture replaces MainScript's clock with FixedNow, which returns s_now, so the stamp in a saved
// name is known in advance. Save drives the script and records its callbacks, while ReadBytes,
// WriteBytes and FloatBytes let tests inspect or make up files without the script. Round trips
// wipe the terrain between saving and loading, so a load that did nothing would show.
LocalDateTime s_now{2024, 12, 26, 15, 30, 45};
LocalDateTime FixedNow() { return s_now; }

using Bytes = std::vector<std::uint8_t>;

// Converts to unsigned bytes so that values from 0x80 up compare equal to the hexadecimal
// constants in the tests.
Bytes ReadBytes(const fs::path& path) {
  const std::string text = ReadFile(path);
  return Bytes(text.begin(), text.end());
}

// The string is built from a range rather than a C string, so zero bytes, which fill most of these
// files, do not cut it short.
void WriteBytes(const fs::path& path, const Bytes& bytes) {
  WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

// Little-endian bytes of floats, for files the tests make up.
Bytes FloatBytes(const std::vector<float>& values) {
  Bytes out(values.size() * 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    std::uint32_t bits;
    // Copies the bit pattern unchanged, which also carries NaN and infinity through for the
    // damaged-file cases.
    std::memcpy(&bits, &values[i], 4);
    // Shifting takes the lowest byte first whatever the host's byte order: 0.5 has the bits
    // 0x3F000000 and becomes 00 00 00 3F.
    for (int k = 0; k < 4; ++k) out[i * 4 + k] = static_cast<std::uint8_t>(bits >> (8 * k));
  }
  return out;
}

// Overwrites bytes in place and never grows the vector, so the caller must keep offset plus the
// number of values within its size.
void Place(Bytes& bytes, std::size_t offset, std::initializer_list<std::uint8_t> values) {
  std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

class MainScriptFilesTest : public TerrainTest {
 protected:
  void SetUp() override {
    TerrainTest::SetUp();
    // Set again for every test, because s_now outlives the fixture and a test may change it.
    s_now = {2024, 12, 26, 15, 30, 45};
    MainScript::SetLocalClock(&FixedNow);
    MakeTerrain({.alphamap = 16, .layers = 2});
    // Saving and loading are each behind a flag. Both are turned on here, and the tests of the
    // gates turn them off themselves.
    script->AutoSaveTerrainOnExit = true;
    script->LoadTerrainDataOnStart = true;
    P = Application::persistentDataPath();
  }
  void TearDown() override {
    // The clock belongs to the class and not to one script, so the replacement would carry over
    // into later tests if it were not taken back.
    MainScript::SetLocalClock(nullptr);
    TerrainTest::TearDown();
  }

  struct Saved {
    std::string which, file, folder;
  };
  // Saves under `name`, recording the callbacks in the order they ran.
  std::vector<Saved> Save(const std::string& name) {
    // The callbacks hold a reference to this local vector, so they must have run by the time
    // SaveTerrainDataControl returns. The weights callback is passed first and the heights
    // callback second. An empty result means that no callback ran, which is how the tests
    // recognise a save that was gated, refused or failed.
    std::vector<Saved> calls;
    script->SaveTerrainDataControl(
        name, [&](const std::string& f, const std::string& d) { calls.push_back({"weights", f, d}); },
        [&](const std::string& f, const std::string& d) { calls.push_back({"heights", f, d}); });
    return calls;
  }

  void Randomise(std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> h(33 * 33);
    for (float& v : h) v = unit(random);
    data->SetHeights(0, 0, 33, 33, h);
    std::vector<float> w(16 * 16 * 2);
    // Steps over cells, two layers at a time. The second weight is the rest of the first, so each
    // cell sums to one: a draw of 0.25 gives 0.25 and 0.75.
    for (std::size_t i = 0; i < w.size(); i += 2) w[i] = unit(random), w[i + 1] = 1.0f - w[i];
    data->SetAlphamaps(0, 0, 16, 16, w);
  }

  std::vector<std::string> FilesIn(const fs::path& folder) const {
    std::vector<std::string> names;
    for (auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order, so the names are sorted before tests compare
    // them with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string P;
};

TEST_F(MainScriptFilesTest, TheStampRunsTheDatePartsTogetherWithoutLeadingZeros) {
  const struct {
    LocalDateTime time;
    const char* stamp;
  } cases[] = {
      {{2024, 3, 5, 9, 7, 4}, "202435974"},
      {{2024, 12, 26, 15, 30, 45}, "20241226153045"},
      {{2031, 1, 10, 0, 0, 0}, "2031110000"},
  };
  // A part equal to zero still contributes one digit: midnight on 10 January 2031 is 2031, 1, 10,
  // 0, 0, 0 and ends in three zeros.
  for (const auto& c : cases) EXPECT_EQ(MainScript::Stamp(c.time), c.stamp);
}

// The pair's names and bytes for a terrain that is 0 except at a few samples: heights 0.5 at
// (column 1, row 0), 0.1 at (2, 0), 0.25 at (0, 1) and 1 at (32, 32); weight cells (1, 0) except
// [row 0, column 1] = (0.25, 0.75) and [row 1, column 0] = (0.5, 0.5).
TEST_F(MainScriptFilesTest, SavingWritesTheNamedPairAsHeaderlessLittleEndianFloats) {
  Put(1, 0, {{0.5f, 0.1f}});
  Put(0, 1, {{0.25f}});
  Put(32, 32, {{1.0f}});
  data->SetAlphamaps(1, 0, 1, 1, std::vector<float>{0.25f, 0.75f});
  data->SetAlphamaps(0, 1, 1, 1, std::vector<float>{0.5f, 0.5f});

  const auto calls = Save("tray");
  const std::string folder = P + "/tray_20241226153045";
  ASSERT_EQ(calls.size(), 2u);
  // The heights are reported first, although their callback is the later argument.
  EXPECT_EQ(calls[0].which, "heights");
  EXPECT_EQ(calls[0].file, "tray_20241226153045.base");
  EXPECT_EQ(calls[0].folder, folder);
  EXPECT_EQ(calls[1].which, "weights");
  EXPECT_EQ(calls[1].file, "tray_20241226153045Alpha.base");
  EXPECT_EQ(calls[1].folder, folder);
  EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"tray_20241226153045.base", "tray_20241226153045Alpha.base"}));

  // The expected bytes are spelled out by hand instead of coming from FloatBytes, so the format is
  // pinned independently of that helper.
  Bytes heights(33 * 33 * 4, 0);
  Place(heights, 4, {0x00, 0x00, 0x00, 0x3F});     // 0.5 at row 0, column 1
  Place(heights, 8, {0xCD, 0xCC, 0xCC, 0x3D});     // 0.1 at row 0, column 2
  Place(heights, 132, {0x00, 0x00, 0x80, 0x3E});   // 0.25 at row 1, column 0
  // Offsets are (row × 33 + column) × 4, here (32 × 33 + 32) × 4 = 4352, the last float of the
  // 4356 bytes.
  Place(heights, 4352, {0x00, 0x00, 0x80, 0x3F});  // 1 at row 32, column 32
  EXPECT_EQ(ReadBytes(folder + "/tray_20241226153045.base"), heights);

  Bytes weights;
  // Weights run by row, then column, then layer, so a cell takes 8 bytes: 1.0 as 00 00 80 3F,
  // followed by a zero.
  for (int cell = 0; cell < 16 * 16; ++cell) weights.insert(weights.end(), {0, 0, 0x80, 0x3F, 0, 0, 0, 0});
  Place(weights, 8, {0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x40, 0x3F});    // [0, 1] = 0.25, 0.75
  // Row 1 starts after 16 cells of 8 bytes, at offset 128.
  Place(weights, 128, {0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x3F});  // [1, 0] = 0.5, 0.5
  EXPECT_EQ(ReadBytes(folder + "/tray_20241226153045Alpha.base"), weights);
}

TEST_F(MainScriptFilesTest, SavingIsGatedAndASecondSaveInTheSameSecondReplacesThePair) {
  script->AutoSaveTerrainOnExit = false;
  EXPECT_TRUE(Save("tray").empty());
  EXPECT_FALSE(fs::exists(P + "/tray_20241226153045"));

  script->AutoSaveTerrainOnExit = true;
  Fill(0.25f);
  Save("tray");
  Fill(0.75f);
  // The clock stands still, so this save gets the same stamp and therefore the same folder and
  // file names as the one before.
  EXPECT_EQ(Save("tray").size(), 2u);
  const std::string folder = P + "/tray_20241226153045";
  EXPECT_EQ(FilesIn(folder).size(), 2u);
  EXPECT_EQ(ReadBytes(folder + "/tray_20241226153045.base"), FloatBytes(std::vector<float>(33 * 33, 0.75f)));
}

TEST_F(MainScriptFilesTest, LoadingRestoresTheSavedPairBitForBit) {
  Randomise(7);
  // These are copies, so the resets below do not touch them.
  const std::vector<float> heights = data->heights(), weights = data->alphamaps();
  Save("tray");
  Fill(0.0f);
  data->SetAlphamapResolution(16);  // back to the first layer's full weight

  script->LoadTerrainControl("tray_20241226153045", "tray_20241226153045Alpha");
  EXPECT_EQ(data->heights(), heights);
  EXPECT_EQ(data->alphamaps(), weights);
  EXPECT_EQ(terrain->flushedAlphamapVersion(), data->alphamapVersion()) << "loaded weights are flushed";

  // Without the flag the names are only remembered; the P key loads them.
  Fill(0.0f);
  data->SetAlphamapResolution(16);
  script->LoadTerrainDataOnStart = false;
  script->LoadTerrainControl("tray_20241226153045", "tray_20241226153045Alpha");
  EXPECT_EQ(script->savedTerrainName, "tray_20241226153045");
  EXPECT_EQ(script->savedTerrainAlphaName, "tray_20241226153045Alpha");
  EXPECT_EQ(data->heights(), std::vector<float>(33 * 33, 0.0f));
  Input::Install();
  script->isTerrain = true;
  Input::FeedKey(KeyCode::P, true);
  RunFrame();  // Start lays out the tray first, then the key loads the pair over it
  EXPECT_EQ(data->heights(), heights);
  EXPECT_EQ(data->alphamaps(), weights);
}

TEST_F(MainScriptFilesTest, AFileOfAllHalvesLoadsAtHalfHeightAndHeightsOutsideTheRangeAreClamped) {
  std::vector<float> values(33 * 33, 0.5f);
  WriteBytes(P + "/half/half.base", FloatBytes(values));
  // No weight file is written here, and the error check at the end confirms that its absence is
  // not reported.
  script->LoadTerrainControl("half", "halfAlpha");
  EXPECT_EQ(data->heights(), values);
  EXPECT_NEAR(data->GetHeight(10, 10), 300.0f, 1e-4f);

  // Values that are finite but out of range are pulled to the nearest end of 0 … 1, unlike NaN and
  // infinity, which cause the whole file to be refused.
  values[0] = 1.5f, values[1] = -0.5f;
  WriteBytes(P + "/steep/steep.base", FloatBytes(values));
  script->LoadTerrainControl("steep", "steepAlpha");
  EXPECT_EQ(Height(0, 0), 1.0f);
  EXPECT_EQ(Height(1, 0), 0.0f);
  EXPECT_EQ(Height(2, 0), 0.5f);
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
}

TEST_F(MainScriptFilesTest, DamagedFilesAreRefusedAndTheTerrainStaysAsItWas) {
  // The right sizes are 33 × 33 × 4 = 4356 bytes for heights and 16 × 16 × 2 × 4 = 2048 for
  // weights; the short and long cases miss by one float. The leading space in " 0 bytes" keeps a
  // larger number ending in 0 from matching.
  const struct {
    const char* label;
    const char* file;  // inside P/bad/
    Bytes bytes;
    std::vector<std::string> named;  // in the error
  } cases[] = {
      {"short height file", "bad.base", Bytes(4352, 0), {"bad.base", "4352", "4356"}},
      {"long height file", "bad.base", Bytes(4360, 0), {"bad.base", "4360", "4356"}},
      {"empty height file", "bad.base", Bytes(), {"bad.base", " 0 bytes", "4356"}},
      {"short weight file", "badAlpha.base", Bytes(2044, 0), {"badAlpha.base", "2044", "2048"}},
      {"weights of three layers", "badAlpha.base", Bytes(16 * 16 * 3 * 4, 0), {"badAlpha.base", "3072", "2048"}},
      {"height not a number", "bad.base",
       [] {
         std::vector<float> v(33 * 33, 0.5f);
         v[5] = std::numeric_limits<float>::quiet_NaN();
         return FloatBytes(v);
       }(),
       {"bad.base", "not finite", "value 5"}},
      {"infinite weight", "badAlpha.base",
       [] {
         std::vector<float> v(16 * 16 * 2, 0.5f);
         v[77] = std::numeric_limits<float>::infinity();
         return FloatBytes(v);
       }(),
       {"badAlpha.base", "not finite", "value 77"}},
  };
  // Random contents make even a partial write from a refused file visible.
  Randomise(3);
  const std::vector<float> heights = data->heights(), weights = data->alphamaps();
  for (const auto& c : cases) {
    // Removes the previous case's file, so that only the file under test can raise the single
    // error expected below.
    fs::remove_all(P + "/bad");
    WriteBytes(P + "/bad/" + c.file, c.bytes);
    logs.clear();
    script->LoadTerrainControl("bad", "badAlpha");
    EXPECT_EQ(data->heights(), heights) << c.label;
    EXPECT_EQ(data->alphamaps(), weights) << c.label;
    ASSERT_EQ(LinesOf(LogType::Error).size(), 1u) << c.label;
    const std::string error = LinesOf(LogType::Error)[0].message;
    for (const auto& part : c.named) EXPECT_NE(error.find(part), std::string::npos) << c.label << ": " << error;
  }
}

TEST_F(MainScriptFilesTest, AMissingFileLoadsNothingAndIsNoError) {
  Randomise(5);
  const std::vector<float> heights = data->heights();
  script->LoadTerrainControl("absent", "absentAlpha");
  EXPECT_EQ(data->heights(), heights);
  EXPECT_TRUE(LinesOf(LogType::Error).empty());
  EXPECT_TRUE(fs::is_directory(P + "/absent")) << "the folder is made, as for any load";
}

TEST_F(MainScriptFilesTest, NamesThatLeaveTheDataFolderAreRefused) {
  // Both kinds of slash are refused, and so are two dots in a row anywhere, even in x..y, which
  // has no separator.
  for (const char* name : {"../evil", "a/b", "a\\b", "..", "x..y", "/abs"}) {
    logs.clear();
    EXPECT_TRUE(Save(name).empty()) << name;
    EXPECT_TRUE(Logged(LogType::Error, "is refused")) << name;
    script->LoadTerrainControl(name, std::string(name) + "Alpha");
    EXPECT_EQ(LinesOf(LogType::Error).size(), 3u) << name << ": the save and both loads";
  }
  for (const auto& entry : fs::directory_iterator(P))
    EXPECT_FALSE(entry.is_directory()) << entry.path() << ": no terrain folder is made";
  // The data folder lies inside m_root, so a name such as ../evil would leave its folder here.
  for (const auto& name : FilesIn(m_root))
    EXPECT_TRUE(name == "persistent" || name == "cache") << name << " was made beside the data folder";
}

// The system refuses to let the file grow past 1,000 bytes: the height file cannot be written.
TEST_F(MainScriptFilesTest, AFailedWriteLeavesTheEarlierPairAndCallsNoCallback) {
  Fill(0.25f);
  ASSERT_EQ(Save("tray").size(), 2u);
  const std::string folder = P + "/tray_20241226153045";
  const Bytes heights = ReadBytes(folder + "/tray_20241226153045.base");
  const Bytes weights = ReadBytes(folder + "/tray_20241226153045Alpha.base");

  Fill(0.75f);
  rlimit before{};
  getrlimit(RLIMIT_FSIZE, &before);
  rlimit small = before;
  // Only the soft limit is lowered; an ordinary process can raise it again up to the unchanged
  // hard limit.
  small.rlim_cur = 1000;
  // Growing a file past the limit raises SIGXFSZ, which ends the process by default. When it is
  // ignored, the write fails with an error instead. It is set before the limit and restored after
  // the limit is lifted.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  const auto calls = Save("tray");
  // The limit applies to the whole process, so it is lifted before any check can write output.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);

  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(Logged(LogType::Error, "the height file was not saved"));
  EXPECT_TRUE(Logged(LogType::Error, "tray_20241226153045.base"));
  EXPECT_EQ(ReadBytes(folder + "/tray_20241226153045.base"), heights);
  EXPECT_EQ(ReadBytes(folder + "/tray_20241226153045Alpha.base"), weights);
  EXPECT_EQ(FilesIn(folder).size(), 2u) << "no temporary file is left";
}

TEST_F(MainScriptFilesTest, ScriptsSaveWithFunctionsAndMayLeaveOneOut) {
  std::vector<std::string> received;
  // The null stands in the place of the weights callback and the function in that of the heights
  // callback.
  const Value arguments[] = {
      Value("tray"), Value(nullptr), Value(ValueFunction([&](std::span<const Value> a) {
        received = {a[0].AsString(), a[1].AsString()};
        return Value();
      }))};
  TypeRegistry::Find("MainScript")->Invoke(script, "SaveTerrainDataControl", arguments);
  EXPECT_EQ(received, (std::vector<std::string>{"tray_20241226153045.base", P + "/tray_20241226153045"}));
  // Leaving out the weights callback does not leave out the weight file.
  EXPECT_TRUE(fs::exists(P + "/tray_20241226153045/tray_20241226153045Alpha.base"));
}

}  // namespace
}  // namespace sandtray::testing
