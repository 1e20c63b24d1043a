// Converting a 256 MiB download-form bundle into the run-time form and opening it, as the launcher
// does after a download, beside the zstd command line decompressing the same compressed body to
// the same disk in the same run.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleCreateRequest.h"
#include "platform/assets/AssetBundleWriter.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"

extern char** environ;

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kTextures = 240;  // 240 MiB of texture-like (incompressible) bytes
constexpr int kTexts = 16;      // 16 MiB of text
constexpr int kLevel = 3;       // the download form's zstd level
constexpr int kRepetitions = 5;

// The download-form bundle and, beside it, its compressed body as a plain .zst file (the same
// zstd frame, so both sides decompress exactly the same data). Built once, removed at exit.
struct Workspace {
  fs::path root;
  fs::path bundle;
  fs::path zst;
  std::uint64_t body_bytes = 0;

  Workspace() {
    root = fs::temp_directory_path() / ("sandtray-bundle-bench-" + std::to_string(::getpid()));
    fs::create_directories(root);
    bundle = root / "Main_12";
    zst = root / "reference.zst";
    std::mt19937_64 random(2024);
    AssetBundleWriter writer;
    writer.Add("Scenes/Main", AssetFormat::Scene, R"({"objects": [{"name": "Root"}]})");
    for (int i = 0; i < kTextures; ++i)
      writer.Add("Textures/t" + std::to_string(i), AssetFormat::Image, bench::RandomBytes(random, kMiB));
    for (int i = 0; i < kTexts; ++i) writer.Add("Text/n" + std::to_string(i), AssetFormat::Text, bench::RandomText(random, kMiB));
    if (!writer.Write(bundle.string(), BundleForm::Download, kLevel)) std::abort();
    std::ifstream in(bundle, std::ios::binary);
    in.seekg(BundleArchive::kHeaderSize);
    std::ofstream out(zst, std::ios::binary);
    out << in.rdbuf();
    body_bytes = static_cast<std::uint64_t>(kTextures + kTexts) * kMiB;
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

Workspace& Space() {
  static Workspace space;
  return space;
}

using bench::Clock;
using bench::Seconds;

template <typename Work>
void Timed(benchmark::State& state, const fs::path& output, Work run) {
  for (auto _ : state) {
    fs::remove(output);
    ::sync();  // start every run with no dirty pages of an earlier one being written back
    const auto start = Clock::now();
    const bool ok = run();
    state.SetIterationTime(Seconds(start));
    if (!ok) {
      state.SkipWithError("the run failed (is zstd installed?)");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Space().body_bytes));
  fs::remove(output);
}

// What the launcher does: recompress, waiting frame by frame, then open asynchronously.
void BM_RecompressAndOpen(benchmark::State& state) {
  Workspace& w = Space();
  Debug::SetConsoleOutput(false);
  EngineSettings settings;
  settings.clock = std::make_unique<SimulatedClock>(1.0 / 30.0);
  Engine& engine = Engine::Start(std::move(settings));
  const fs::path output = w.root / "Main_12.runtime";
  Timed(state, output, [&] {
    auto recompress = AssetBundle::RecompressAssetBundleAsync(w.bundle.string(), output.string(), 0, ThreadPriority::High);
    while (!recompress->isDone()) engine.RunFrame();
    auto open = AssetBundle::LoadFromFileAsync(output.string());
    while (!open->isDone()) engine.RunFrame();
    AssetBundle* bundle = open->assetBundle();
    const bool ok = recompress->success() && bundle && bundle->form() == BundleForm::Runtime;
    if (bundle) bundle->Unload(true);
    return ok;
  });
  Engine::Stop();
}

// zstd -d writes through the page cache and returns; `sync FILE` then flushes the file, as the
// recompression does before it renames its output into place.
void BM_ZstdDecompressAndSync(benchmark::State& state) {
  Workspace& w = Space();
  const fs::path output = w.root / "reference.out";
  Timed(state, output, [&] {
    return bench::RunProgram({"zstd", "-d", "-q", "-f", w.zst.string(), "-o", output.string()}) &&
           bench::RunProgram({"sync", output.string()});
  });
}

// For the record: zstd -d alone, its output still in the page cache when it returns.
void BM_ZstdDecompress(benchmark::State& state) {
  Workspace& w = Space();
  const fs::path output = w.root / "reference.out";
  Timed(state, output, [&] { return bench::RunProgram({"zstd", "-d", "-q", "-f", w.zst.string(), "-o", output.string()}); });
}

#define BUNDLE_BENCH(fn) \
  BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)
BUNDLE_BENCH(BM_RecompressAndOpen);
BUNDLE_BENCH(BM_ZstdDecompressAndSync);
BUNDLE_BENCH(BM_ZstdDecompress);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          Pair{"recompressing a 256 MiB download-form bundle (240 MiB random, 16 MiB text, zstd level 3) to the "
               "run-time form and opening it",
               "BM_RecompressAndOpen", "BM_ZstdDecompressAndSync", 1.3, "zstd -d of the same frame, then sync FILE"},
      });
}
