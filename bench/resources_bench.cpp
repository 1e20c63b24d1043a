// The bundle manager's pipeline and its unloading pass, each beside the plain work it adds to:
//  - a bundle with 20 dependencies loaded through the pipeline (every file already in the bundle
//    cache directory) beside opening the same 21 files with the bundle container directly;
//  - the unloading pass over 10,000 loaded infos (none of them free yet, so the pass looks at
//    every one) beside a plain loop asking each the same question; the same pair over 1,000
//    infos shows that the pass grows as the loop does (linearly).
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "module/ModuleTypes.h"
#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleDataWriter.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/BundleNaming.h"
#include "platform/assets/AssetBundle.h"
#include "platform/assets/AssetBundleWriter.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr int kDependencies = 20;

// A package directory with `count` bundles: bundle 0 depends on bundles 1..deps. Each bundle
// holds one 16 KiB texture-like asset. Removed at exit.
struct Package {
  fs::path root;
  std::vector<std::string> paths;  // asset paths, bundle i at index i

  Package(const std::string& label, int count, int deps) {
    root = fs::temp_directory_path() / ("sandtray-resources-bench-" + label + "-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "package" / "AssetBundles");
    std::mt19937_64 random(7);
    std::vector<AssetBundleData> records;
    for (int i = 0; i < count; ++i) {
      const std::string path = "Art/Bench/b" + std::to_string(i) + ".bytes";
      paths.push_back(path);
      AssetBundleData record;
      record.debugName = path;
      record.fullName = BundleFullName(path);
      record.shortName = ToLowerAscii(path.substr(path.rfind('/') + 1));
      record.hash = std::to_string(i);
      if (i == 0)
        for (int d = 1; d <= deps; ++d) record.dependencies.push_back(BundleFullName("Art/Bench/b" + std::to_string(d) + ".bytes"));
      AssetBundleWriter writer;
      writer.Add(path, AssetFormat::Bytes, bench::RandomBytes(random, 16 * 1024));
      if (!writer.Write((root / "package" / "AssetBundles" / record.fullName).string(), BundleForm::Runtime)) std::abort();
      records.push_back(std::move(record));
    }
    AssetBundleDataWriter().Save((root / "package" / "AssetBundles" / "dep.all").string(), records);
  }
  ~Package() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  EngineSettings Settings() const {
    EngineSettings settings;
    settings.package_path = (root / "package").string();
    settings.persistent_data_path = (root / "persistent").string();
    settings.temporary_cache_path = (root / "cache").string();
    return settings;
  }
  std::string Cached(int i) const {
    return (root / "persistent" / "AssetBundles" / BundleFullName(paths[static_cast<std::size_t>(i)])).string();
  }
};

// Runs frames until `done`; background opens get the processor between frames.
template <class Pred>
void RunUntil(Pred done) {
  while (!done()) {
    Engine::Current().RunFrame();
    if (!done()) std::this_thread::yield();
  }
}

// The manager after it read the package's dependency file.
AssetBundleManager& StartedManager() {
  RegisterModuleTypes();
  AssetBundleManager* manager = AssetBundleManager::Instance();
  AssetBundleManager::enableLog = false;
  bool ready = false;
  manager->Init([&] { ready = true; });
  RunUntil([&] { return ready; });
  if (!manager->depInfoReader) std::abort();
  return *manager;
}

void BM_PipelineLoad_20Deps(benchmark::State& state) {
  Package package("pipeline", kDependencies + 1, kDependencies);
  bench::BenchEngine engine(package.Settings());
  AssetBundleManager& manager = StartedManager();
  manager.StopRoutine("CheckUnusedBundle");
  // First load copies the package files into the cache directory: every later load is from disk.
  auto load = [&] {
    bool done = false;
    manager.LoadAsync(package.paths[0], 0, [&](const std::shared_ptr<AssetBundleInfo>& info) {
      if (!info || info->deps().size() != kDependencies) std::abort();
      done = true;
    });
    RunUntil([&] { return done; });
  };
  load();
  manager.RemoveAll();
  manager.StopRoutine("CheckUnusedBundle");
  for (int i = 0; i <= kDependencies; ++i)
    if (!fs::exists(package.Cached(i))) std::abort();
  for (auto _ : state) {
    load();
    manager.RemoveAll();  // disposes the 21 infos: their bundles are unloaded
    manager.StopRoutine("CheckUnusedBundle");
  }
}
BENCHMARK(BM_PipelineLoad_20Deps)->Unit(benchmark::kMicrosecond);

void BM_ContainerOpen_21Files(benchmark::State& state) {
  Package package("container", kDependencies + 1, kDependencies);
  bench::BenchEngine engine(package.Settings());
  // The same files in the same place as the pipeline's cached copies.
  fs::create_directories(package.root / "persistent" / "AssetBundles");
  for (int i = 0; i <= kDependencies; ++i)
    fs::copy_file(package.root / "package" / "AssetBundles" / BundleFullName(package.paths[static_cast<std::size_t>(i)]),
                  package.Cached(i));
  std::vector<AssetBundle*> open;
  for (auto _ : state) {
    open.clear();
    for (int i = 0; i <= kDependencies; ++i) {
      AssetBundle* bundle = AssetBundle::LoadFromFile(package.Cached(i));
      if (bundle == nullptr) std::abort();
      open.push_back(bundle);
    }
    for (AssetBundle* bundle : open) bundle->Unload(false);
  }
}
BENCHMARK(BM_ContainerOpen_21Files)->Unit(benchmark::kMicrosecond);

// A manager holding `count` loaded infos, none free: all within their minimum lifetime (no
// frame runs while measuring, so the clock stands still).
struct LoadedSet {
  Package package;  // removed after the engine stops (members end in reverse order)
  bench::BenchEngine engine;
  AssetBundleManager* manager;

  explicit LoadedSet(int count) : package("pass-" + std::to_string(count), count, 0), engine(package.Settings()) {
    manager = &StartedManager();
    manager->StopRoutine("CheckUnusedBundle");
    int done = 0;
    for (const std::string& path : package.paths)
      manager->LoadAsync(path, 0, [&](const std::shared_ptr<AssetBundleInfo>& info) { done += info != nullptr; });
    RunUntil([&] { return !manager->isCurrentLoading; });
    if (done != count || manager->loadedCount() != static_cast<std::size_t>(count)) std::abort();
  }
};

// The pass and its plain loop run over the very same set (one set at a time, the engine being
// one per process), so that both see the same objects in the same places.
std::unique_ptr<LoadedSet> g_set;

LoadedSet& SetOf(int count) {
  if (!g_set || g_set->manager->loadedCount() != static_cast<std::size_t>(count)) {
    g_set.reset();
    g_set = std::make_unique<LoadedSet>(count);
  }
  return *g_set;
}

void UnloadPass(benchmark::State& state, int count) {
  LoadedSet& set = SetOf(count);
  for (auto _ : state) set.manager->UnloadUnusedBundle(false);
  if (set.manager->loadedCount() != static_cast<std::size_t>(count)) std::abort();
}

// The same infos asked the pass's question in a plain loop over the manager's map.
void PlainLoop(benchmark::State& state, int count) {
  LoadedSet& set = SetOf(count);
  for (auto _ : state) {
    int unused = 0;
    for (const auto& [name, info] : set.manager->loadedAssetBundles()) unused += info->isUnused() ? 1 : 0;
    benchmark::DoNotOptimize(unused);
  }
}

void BM_UnloadPass_10k(benchmark::State& state) { UnloadPass(state, 10000); }
void BM_PlainLoop_10k(benchmark::State& state) { PlainLoop(state, 10000); }
void BM_UnloadPass_1k(benchmark::State& state) { UnloadPass(state, 1000); }
void BM_PlainLoop_1k(benchmark::State& state) { PlainLoop(state, 1000); }
BENCHMARK(BM_UnloadPass_10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop_10k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UnloadPass_1k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainLoop_1k)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  const int status = sandtray::bench::RunAndReport(
      argc, argv,
      {
          {"pipeline load of a bundle with 20 dependencies, all on disk", "BM_PipelineLoad_20Deps",
           "BM_ContainerOpen_21Files", 1.5, "opening the 21 files with the bundle container"},
          {"unloading pass over 10,000 infos", "BM_UnloadPass_10k", "BM_PlainLoop_10k", 2.0,
           "a plain loop asking each info isUnused"},
          {"unloading pass over 1,000 infos (linear: the same ratio at both sizes)", "BM_UnloadPass_1k",
           "BM_PlainLoop_1k", 2.0, "a plain loop asking each info isUnused"},
      });
  sandtray::g_set.reset();
  return status;
}
