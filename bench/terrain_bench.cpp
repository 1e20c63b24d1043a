// The sand-tray editor: saving and loading the default terrain pair beside one fwrite / fread of
// the same bytes and beside value-by-value streams, and one edit step in each mode beside a plain
// loop doing the same arithmetic over the same window.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "module/terrain/MainScript.h"
#include "platform/scene/GameObject.h"
#include "platform/terrain/Terrain.h"
#include "platform/terrain/TerrainData.h"
#include "platform/terrain/TerrainLayer.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

// Sizes of the default pair: 1025 x 1025 = 1,050,625 height floats (4,202,500 bytes) and 1024 x
// 1024 x 4 = 4,194,304 weight floats (16,777,216 bytes). The text in main quotes these sizes by
// hand, so a change here has to be carried over there.
constexpr int kResolution = 1025;
constexpr int kAlphamap = 1024;
constexpr int kLayers = 4;
constexpr int kBrush = 64;

// Files go to memory (tmpfs) when the machine has it, so that what is measured is the code's
// path and not the disk's flush, which no code can shorten and which the durable save adds.
// SANDTRAY_BENCH_DIR names another folder (a disk, to see the flush).
fs::path Scratch() {
  const char* chosen = std::getenv("SANDTRAY_BENCH_DIR");
  // An empty SANDTRAY_BENCH_DIR counts as unset.
  const fs::path base = chosen && *chosen              ? fs::path(chosen)
                        : fs::is_directory("/dev/shm") ? fs::path("/dev/shm")
                                                       : fs::temp_directory_path();
  // The process id keeps two runs at once apart. Within one process every call gives the same
  // folder, so one Tray has to end, and remove it, before the next is made.
  const fs::path dir = base / ("sandtray-terrain-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  return dir;
}

// A clock that stands still: saves named by the time get the same name in every iteration, and
// kName can be written down in advance.
LocalDateTime FixedNow() { return {2024, 12, 26, 15, 30, 45}; }

// A running engine with the default terrain (heights and four layers of weights, all varied),
// on an object with a Terrain and no collider: what is timed is the editor's and the data's
// work, not the physics height field following it.
struct Tray {
  // Members are initialised in this order whatever the constructor's list says: the engine reads
  // `where` first, and only then is `where` moved into `dir`. With the two swapped, the engine's
  // settings would be made from a moved-from path.
  bench::BenchEngine engine;
  fs::path dir;
  TerrainData* data = nullptr;
  MainScript* script = nullptr;

  // Static, and given the folder as an argument, because it runs while the engine is being
  // constructed, before `dir` holds anything.
  static EngineSettings Settings(const fs::path& dir) {
    EngineSettings settings;
    settings.persistent_data_path = dir.string();
    settings.temporary_cache_path = (dir / "cache").string();
    return settings;
  }

  // Delegates so that Scratch runs once and the engine and `dir` get the same folder.
  Tray() : Tray(Scratch()) {}
  explicit Tray(fs::path where) : engine(Settings(where)), dir(std::move(where)) {
    data = Object::New<TerrainData>();
    data->SetHeightmapResolution(kResolution);
    data->SetAlphamapResolution(kAlphamap);
    std::vector<Ref<TerrainLayer>> layers;
    for (int i = 0; i < kLayers; ++i) layers.emplace_back(Object::New<TerrainLayer>());
    data->SetTerrainLayers(layers);
    // A fixed seed: each Tray starts from the same heights and weights, so runs can be compared.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> heights(static_cast<std::size_t>(kResolution) * kResolution);
    // Heights lie between 0.2 and 0.5, away from the ends 0 and 1, so the first edit steps are not
    // cut off by the clamp.
    for (float& h : heights) h = 0.2f + 0.3f * unit(random);
    data->SetHeights(0, 0, kResolution, kResolution, heights);
    std::vector<float> weights(static_cast<std::size_t>(kAlphamap) * kAlphamap * kLayers);
    // Layers of a cell lie next to each other, and each cell is scaled to add up to 1: raw 0.2,
    // 0.4, 0.6, 0.8 sum to 2.0 and become 0.1, 0.2, 0.3, 0.4. The 0.1 added to each draw keeps the
    // sum at 0.4 or more, so the division never meets zero.
    for (std::size_t i = 0; i < weights.size(); i += kLayers) {
      float sum = 0.0f;
      for (int l = 0; l < kLayers; ++l) sum += weights[i + l] = 0.1f + unit(random);
      for (int l = 0; l < kLayers; ++l) weights[i + l] /= sum;
    }
    data->SetAlphamaps(0, 0, kAlphamap, kAlphamap, weights);
    GameObject* object = GameObject::Create("Terrain");
    object->AddComponent<Terrain>()->SetTerrainData(data);
    script = GameObject::Create("MainTerrain")->AddComponent<MainScript>();
    script->SetEditValues(nullptr);
    script->AutoSaveTerrainOnExit = true;
    script->LoadTerrainDataOnStart = true;
    MainScript::SetLocalClock(&FixedNow);
  }
  ~Tray() {
    // The clock is set on the class and not on this script, so it would otherwise stay in place
    // after the tray is gone.
    MainScript::SetLocalClock(nullptr);
    // The error_code overload reports a failed removal instead of throwing, which in a destructor
    // would end the process.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// The base name "tray" and FixedNow's 2024-12-26 15:30:45 run together as digits. It has to change
// along with either of them, or the load benchmark asks for files that the save did not write.
constexpr const char* kName = "tray_20241226153045";

// ---- Files -------------------------------------------------------------------------------------

// Saving: both files of the pair.
void BM_Files_Save_MainScript(benchmark::State& state) {
  // Built before the loop, so starting the engine and filling the maps are not timed.
  Tray tray;
  for (auto _ : state) tray.script->SaveTerrainDataControl("tray", {}, {});
}

// Loading: both files, into the terrain.
void BM_Files_Load_MainScript(benchmark::State& state) {
  Tray tray;
  // One untimed save puts the pair on disk for the loop to load.
  tray.script->SaveTerrainDataControl("tray", {}, {});
  for (auto _ : state) tray.script->LoadTerrainControl(kName, std::string(kName) + "Alpha");
}

// The references read and write the same bytes in the same folder, into and out of buffers of
// the terrain's sizes.
struct Pair {
  // Declared first: the paths and buffers below are taken from the tray's folder and data, and the
  // folder lasts as long as the tray does.
  Tray tray;
  fs::path heights_path, weights_path;
  std::vector<float> heights, weights;
  Pair() {
    const fs::path folder = tray.dir / kName;
    fs::create_directories(folder);
    heights_path = folder / (std::string(kName) + ".base");
    weights_path = folder / (std::string(kName) + "Alpha.base");
    // Copies taken once. They are what the save references write, and they give the load
    // references buffers of the right length, since the read functions take their count from the
    // vector's size.
    heights = tray.data->heights();
    weights = tray.data->alphamaps();
  }
};

void WriteWhole(const fs::path& path, const std::vector<float>& values) {
  // Mode "wb" empties the file first, so each iteration writes it in full instead of making it
  // longer.
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(values.data(), 4, values.size(), f);
  std::fclose(f);
}

void ReadWhole(const fs::path& path, std::vector<float>& values) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  // A short read aborts the run, so a truncated file cannot pass for a fast load.
  if (std::fread(values.data(), 4, values.size(), f) != values.size()) std::abort();
  std::fclose(f);
}

void WriteEach(const fs::path& path, const std::vector<float>& values) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // One call per float, 5,244,929 calls for the pair. The stream still buffers, so this mostly
  // shows the cost of the calls and not of a system call for each value.
  for (float v : values) out.write(reinterpret_cast<const char*>(&v), 4);
}

void ReadEach(const fs::path& path, std::vector<float>& values) {
  std::ifstream in(path, std::ios::binary);
  for (float& v : values) in.read(reinterpret_cast<char*>(&v), 4);
}

void BM_Files_Save_OneFwrite(benchmark::State& state) {
  Pair pair;
  for (auto _ : state) {
    WriteWhole(pair.heights_path, pair.heights);
    WriteWhole(pair.weights_path, pair.weights);
  }
}

void BM_Files_Load_OneFread(benchmark::State& state) {
  Pair pair;
  // Pair makes only the folder, so the files have to be written before the first read.
  WriteWhole(pair.heights_path, pair.heights);
  WriteWhole(pair.weights_path, pair.weights);
  for (auto _ : state) {
    ReadWhole(pair.heights_path, pair.heights);
    ReadWhole(pair.weights_path, pair.weights);
    // Makes the buffer count as used, so the compiler cannot drop the work that fills it.
    benchmark::DoNotOptimize(pair.weights.data());
  }
}

// One fread of each file into a buffer, handed to the terrain whole: the floor for a load that
// must end with the maps in the terrain, which checks and copies what it is given.
void BM_Files_Load_OneFreadIntoTerrain(benchmark::State& state) {
  Pair pair;
  WriteWhole(pair.heights_path, pair.heights);
  WriteWhole(pair.weights_path, pair.weights);
  for (auto _ : state) {
    ReadWhole(pair.heights_path, pair.heights);
    ReadWhole(pair.weights_path, pair.weights);
    pair.tray.data->SetHeights(0, 0, kResolution, kResolution, pair.heights);
    pair.tray.data->SetAlphamaps(0, 0, kAlphamap, kAlphamap, pair.weights);
    pair.tray.data->SyncAlphamaps();
  }
}

void BM_Files_Save_ValueByValue(benchmark::State& state) {
  Pair pair;
  for (auto _ : state) {
    WriteEach(pair.heights_path, pair.heights);
    WriteEach(pair.weights_path, pair.weights);
  }
}

void BM_Files_Load_ValueByValue(benchmark::State& state) {
  Pair pair;
  WriteWhole(pair.heights_path, pair.heights);
  WriteWhole(pair.weights_path, pair.weights);
  for (auto _ : state) {
    ReadEach(pair.heights_path, pair.heights);
    ReadEach(pair.weights_path, pair.weights);
    benchmark::DoNotOptimize(pair.weights.data());
  }
}

// ---- One edit step -----------------------------------------------------------------------------

const char* const kModes[] = {"Raise", "Lower", "Flatten", "Smooth", "Paint", "Set Height"};

FloatGrid Brush() {
  FloatGrid brush(kBrush, kBrush);
  for (int r = 0; r < kBrush; ++r)
    for (int c = 0; c < kBrush; ++c) {
      const float d = std::hypot(r - kBrush / 2.0f, c - kBrush / 2.0f) / (kBrush / 2.0f);
      // A cone, highest at sample (32, 32) and falling to 0 at a distance of 32 samples. The
      // centre gets 1/255, a sample 16 away 0.5/255, and the corner (0, 0), at d = 1.41, is held
      // at 0 instead of going negative.
      brush.at(r, c) = std::max(0.0f, 1.0f - d) / 255.0f;
    }
  return brush;
}

// kX is the column and kZ the row. With a 64-sample brush the window spans columns 480 to 543 and
// rows 300 to 363, so it is cut by no edge of either map.
constexpr int kX = 480, kZ = 300;  // the window's corner, well inside the maps

// These settings have their twins in BM_Edit_PlainLoop: strength 0.5 is `k`, height 150 is
// `level`, and layer 2 is `cell[2]`. Change both sides together, or the two no longer do the same
// arithmetic.
void BM_Edit_MainScript(benchmark::State& state, int mode_index) {
  Tray tray;
  const char* mode = kModes[mode_index];
  tray.script->brush = Brush();
  tray.script->brushSize = kBrush;
  tray.script->brushStrength = 0.5f;
  tray.script->terrainHeight = 150.0f;
  tray.script->selectedSplatPaint = 2;
  for (auto _ : state) {
    // Set again before each step, so that no step depends on what the previous one left in the
    // message.
    tray.script->myMessage = mode;
    tray.script->ModifyTerrain(kX, kZ);
  }
}

// Steps from a towards b by at most d and lands on b instead of passing it: from 0.300 towards
// 0.250 by 0.002 gives 0.298, from 0.251 it gives 0.250. d must not be negative.
float MoveTowards(float a, float b, float d) { return std::fabs(b - a) <= d ? b : a + (b > a ? d : -d); }

// The same arithmetic on plain arrays: the window copied out of a flat map, changed, and copied
// back with the map's clamp; weights normalised per cell.
void BM_Edit_PlainLoop(benchmark::State& state, int mode) {
  const FloatGrid brush = Brush();
  const float k = 0.5f, level = 150.0f / 600.0f;
  // The same seed, range and order of draws as in Tray, so both sides start from the same
  // generated heights.
  std::mt19937 random(9);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<float> map(static_cast<std::size_t>(kResolution) * kResolution);
  for (float& h : map) h = 0.2f + 0.3f * unit(random);
  std::vector<float> weights(static_cast<std::size_t>(kAlphamap) * kAlphamap * kLayers, 0.25f);
  // Kept outside the loop, so their memory is allocated in the first iteration and reused
  // afterwards.
  std::vector<float> window, average;
  for (auto _ : state) {
    // Neither the brush nor the window's corner matters here: all 1,050,625 samples are written in
    // each step.
    if (mode == 5) {  // the whole map at one level
      window.assign(map.size(), level);
      for (std::size_t i = 0; i < map.size(); ++i) map[i] = std::clamp(window[i], 0.0f, 1.0f);
    } else if (mode == 4) {
      window.resize(static_cast<std::size_t>(kBrush) * kBrush * kLayers);
      // Row r starts at float ((300 + r) * 1024 + 480) * 4 of the weights, 1,230,720 for r = 0,
      // and 64 * 4 = 256 floats are copied.
      for (int r = 0; r < kBrush; ++r)
        std::copy_n(weights.begin() + (static_cast<std::size_t>(kZ + r) * kAlphamap + kX) * kLayers, kBrush * kLayers,
                    window.begin() + static_cast<std::size_t>(r) * kBrush * kLayers);
      for (int i = 0; i < kBrush * kBrush; ++i) {
        float* cell = window.data() + static_cast<std::size_t>(i) * kLayers;
        // At the brush's centre the first step adds 1/255 * 0.5 * 2000 = 3.92 to 0.25. The cell
        // then sums to 4.92, and dividing leaves about 0.85 for layer 2 and 0.05 for each other
        // layer. Where the brush is 0, the cell keeps its weights.
        cell[2] += brush.values[i] * k * 2000.0f;
        float sum = 0.0f;
        for (int l = 0; l < kLayers; ++l) sum += cell[l];
        for (int l = 0; l < kLayers; ++l) cell[l] /= sum;
      }
      for (int r = 0; r < kBrush; ++r)
        std::copy_n(window.begin() + static_cast<std::size_t>(r) * kBrush * kLayers, kBrush * kLayers,
                    weights.begin() + (static_cast<std::size_t>(kZ + r) * kAlphamap + kX) * kLayers);
    } else {
      window.resize(static_cast<std::size_t>(kBrush) * kBrush);
      for (int r = 0; r < kBrush; ++r)
        std::copy_n(map.begin() + static_cast<std::size_t>(kZ + r) * kResolution + kX, kBrush,
                    window.begin() + static_cast<std::size_t>(r) * kBrush);
      if (mode == 3) {
        // Averages go to an array of their own, because changing the window in place would feed
        // already smoothed samples into their neighbours' averages.
        average.resize(window.size());
        for (int r = 0; r < kBrush; ++r)
          for (int c = 0; c < kBrush; ++c) {
            float sum = window[r * kBrush + c];
            int n = 1;
            // Neighbours beyond the window are left out even though the map has them, so n is 5
            // inside, 4 on an edge and 3 in a corner. The comma keeps the count under the same
            // condition as the sum.
            if (r + 1 < kBrush) sum += window[(r + 1) * kBrush + c], ++n;
            if (r > 0) sum += window[(r - 1) * kBrush + c], ++n;
            if (c + 1 < kBrush) sum += window[r * kBrush + c + 1], ++n;
            if (c > 0) sum += window[r * kBrush + c - 1], ++n;
            average[r * kBrush + c] = sum / n;
          }
      }
      for (std::size_t i = 0; i < window.size(); ++i) {
        const float b = brush.values[i] * k;
        // Only modes 0 to 3 get here, since 4 and 5 took the branches above. The order is that of
        // kModes.
        switch (mode) {
          case 0: window[i] += b; break;
          case 1: window[i] -= b; break;
          case 2: window[i] = MoveTowards(window[i], level, b); break;
          case 3: window[i] = MoveTowards(window[i], average[i], b); break;
        }
      }
      // The map carries over from one iteration to the next, so the clamp does real work in a long
      // run: at the brush's centre a height of 0.5, raised by 0.5/255 each time, reaches 1 after
      // about 255 steps and stays there.
      for (int r = 0; r < kBrush; ++r)
        for (int c = 0; c < kBrush; ++c)
          map[static_cast<std::size_t>(kZ + r) * kResolution + kX + c] = std::clamp(window[r * kBrush + c], 0.0f, 1.0f);
    }
    // Both maps count as read after each step, so the stores into them cannot be optimised away.
    benchmark::DoNotOptimize(map.data());
    benchmark::DoNotOptimize(weights.data());
  }
}

// main refers to these functions by name in strings, so renaming one means changing its pair there
// as well.
BENCHMARK(BM_Files_Save_MainScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_Save_OneFwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_Save_ValueByValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_Load_MainScript)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_Load_OneFread)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_Load_OneFreadIntoTerrain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Files_Load_ValueByValue)->Unit(benchmark::kMillisecond);

// "Set Height" becomes "SetHeight" in benchmark names.
std::string Bare(const char* mode) {
  std::string name = mode;
  std::erase(name, ' ');
  return name;
}

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  const char* const pair = "the default pair: 1025² heights (4.2 MB) and 1024² × 4 weights (16.8 MB)";
  // The number in each pair is the subject's time over the reference's, the inverse of the speed
  // in the text: 1.25 is a speed of 0.8×, and 0.2 is 5×.
  std::vector<sandtray::bench::Pair> pairs = {
      {std::string("saving ") + pair + " (`SaveTerrainDataControl`)", "BM_Files_Save_MainScript",
       "BM_Files_Save_OneFwrite", 1.25, "one `fwrite` of each whole buffer (speed at least 0.8×)"},
      {"the same", "BM_Files_Save_MainScript", "BM_Files_Save_ValueByValue", 0.2,
       "`std::ofstream::write` of one float at a time (speed at least 5×)"},
      {std::string("loading ") + pair + " into the terrain (`LoadTerrainControl`)", "BM_Files_Load_MainScript",
       "BM_Files_Load_OneFread", 1.25, "one `fread` of each whole file into a buffer (speed at least 0.8×)"},
      {"the same", "BM_Files_Load_MainScript", "BM_Files_Load_OneFreadIntoTerrain", 1.25,
       "one `fread` of each whole file, then `SetHeights` / `SetAlphamaps` of the buffers (speed at least 0.8×)"},
      {"the same", "BM_Files_Load_MainScript", "BM_Files_Load_ValueByValue", 0.2,
       "`std::ifstream::read` of one float at a time (speed at least 5×)"},
  };
  // The bound 6 is the length of kModes, and the index picks the same mode for both functions. The
  // edit benchmarks are registered here and not by macro because their names are built from the
  // mode, and this has to be done before RunAndReport is called.
  for (int mode = 0; mode < 6; ++mode) {
    const std::string subject = "BM_Edit_MainScript_" + sandtray::Bare(sandtray::kModes[mode]);
    const std::string reference = "BM_Edit_PlainLoop_" + sandtray::Bare(sandtray::kModes[mode]);
    benchmark::RegisterBenchmark(subject.c_str(), sandtray::BM_Edit_MainScript, mode)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(reference.c_str(), sandtray::BM_Edit_PlainLoop, mode)->Unit(benchmark::kMicrosecond);
    pairs.push_back({std::string("one `ModifyTerrain` step, 64-sample brush, \"") + sandtray::kModes[mode] + "\"",
                     subject, reference, 2.0,
                     "a plain loop doing the same arithmetic over the same window of flat arrays"});
  }
  return sandtray::bench::RunAndReport(argc, argv, pairs);
}
