// A product launch's two costs beside their references in one run: downloading the 256 MiB scene
// bundle from the loopback content server (the engine's WebRequest, with frames back to back and
// paced at 30 and 60 a second on the real clock, against the curl command line, from the same
// server to the same disk), and a launch whose bundle is already on disk, from the
// host's ParametersTransmit to the main scene active (against reading the bundle file once with
// its pages evicted).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "apps/sandtray/ContentServer.h"
#include "apps/sandtray/LaunchPlan.h"
#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "module/launch/AppChannel.h"
#include "platform/assets/AssetBundleWriter.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/SceneManager.h"
#include "platform/web/DownloadHandlerFile.h"
#include "platform/web/WebRequest.h"
#include "sandtray/sandtray.h"

extern char** environ;

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kTextures = 240;  // 240 MiB of texture-like (incompressible) bytes
constexpr int kTexts = 16;      // 16 MiB of text
constexpr int kRepetitions = 5;
constexpr const char* kProduct = "Sablo";
constexpr const char* kBundle = "mainscenesablo_android_1";  // the Android bundle, version "1"
// A launch that takes more frames than this has gone wrong.
constexpr int kLaunchFrameLimit = 100000;

// The content server's tree with the product's version file and its 256 MiB bundle in the
// download form, the same bundle in the run-time form in a persistent data directory (as a
// first launch leaves it), and the server running over the tree. Built once, removed at exit.
struct Workspace {
  fs::path root;
  fs::path scene_dir;   // <server>/master/1.8.1/Scene
  fs::path persistent;  // holds the run-time form
  fs::path cache;
  fs::path downloaded;  // where the download benchmarks write
  std::uint64_t bundle_bytes = 0;
  ContentServer server;
  std::string base;     // http://127.0.0.1:PORT/

  Workspace() {
    root = fs::temp_directory_path() / ("sandtray-launch-bench-" + std::to_string(::getpid()));
    scene_dir = root / "server" / "master" / AppChannel::AppVersion / "Scene";
    persistent = root / "data" / "persistent";
    cache = root / "data" / "cache";
    downloaded = root / "downloads";
    for (const fs::path& dir : {scene_dir, persistent, cache, downloaded}) fs::create_directories(dir);

    std::mt19937_64 random(2024);
    AssetBundleWriter writer;
    writer.Add(LaunchPlan::MainScene(kProduct), AssetFormat::Scene,
               R"({"objects": [{"name": "Sablo", "children": [{"name": "Tray"}]}]})");
    for (int i = 0; i < kTextures; ++i)
      writer.Add("Textures/t" + std::to_string(i), AssetFormat::Image, bench::RandomBytes(random, kMiB));
    for (int i = 0; i < kTexts; ++i) writer.Add("Text/n" + std::to_string(i), AssetFormat::Text, bench::RandomText(random, kMiB));
    if (!writer.Write((scene_dir / kBundle).string(), BundleForm::Download) ||
        !writer.Write((persistent / kBundle).string(), BundleForm::Runtime))
      std::abort();
    FILE* version = std::fopen((scene_dir / "versionsablo.txt").c_str(), "wb");
    if (!version || std::fputs("1", version) < 0 || std::fclose(version) != 0) std::abort();
    bundle_bytes = fs::file_size(scene_dir / kBundle);
    ::sync();  // every page of the inputs is clean, so eviction drops them all

    std::string error;
    const int port = server.Start(root / "server", "127.0.0.1", 0, error);
    if (port <= 0) std::abort();
    base = "http://127.0.0.1:" + std::to_string(port) + "/";
  }
  ~Workspace() {
    server.Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  std::string BundleUrl() const { return base + "master/" + AppChannel::AppVersion + "/Scene/" + kBundle; }
};

Workspace& Space() {
  static Workspace space;
  return space;
}

// Drops the file's pages from the page cache, so that the next read comes from the disk.
bool Evict(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool ok = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
  ::close(fd);
  return ok;
}

using bench::Clock;
using bench::Seconds;

// --- the download -------------------------------------------------------------------------------

template <typename Work>
void TimedDownload(benchmark::State& state, const char* failure, Work run) {
  Workspace& w = Space();
  const fs::path output = w.downloaded / kBundle;
  for (auto _ : state) {
    fs::remove(output);
    ::sync();  // no earlier run's write-back going on
    const auto start = Clock::now();
    const bool ok = run(output);
    state.SetIterationTime(Seconds(start));
    std::error_code ec;
    if (!ok || fs::file_size(output, ec) != w.bundle_bytes) {
      state.SkipWithError(failure);
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w.bundle_bytes));
  fs::remove(output);
}

// What the launcher's "Get" does: a GET whose body streams into a file (a temporary file moved
// into place when complete) on the web layer's transfer thread, while the main thread runs
// frames until the request is done. `frames_per_second` 0 runs the frames back to back on a
// simulated clock; otherwise they are paced on the real clock at that rate, as a host runs them
// (each frame starts on its tick; the main thread sleeps in between).
void DownloadInFrames(benchmark::State& state, int frames_per_second) {
  Workspace& w = Space();
  Debug::SetConsoleOutput(false);
  EngineSettings settings;
  if (frames_per_second == 0) settings.clock = std::make_unique<SimulatedClock>(1.0 / 30.0);
  Engine& engine = Engine::Start(std::move(settings));
  const auto frame = std::chrono::duration_cast<Clock::duration>(
      std::chrono::duration<double>(frames_per_second > 0 ? 1.0 / frames_per_second : 0.0));
  TimedDownload(state, "the download failed", [&](const fs::path& output) {
    auto handler = std::make_shared<DownloadHandlerFile>(output.string());
    handler->removeFileOnAbort = true;
    auto request = WebRequest::Create(w.BundleUrl());
    request->SetDownloadHandler(handler);
    request->SendWebRequest();
    auto tick = Clock::now();
    while (!request->isDone()) {
      engine.RunFrame();
      if (frames_per_second > 0) {
        tick += frame;
        std::this_thread::sleep_until(tick);
      }
    }
    return request->result() == WebRequestResult::Success;
  });
  Engine::Stop();
}

void BM_WebRequestDownload(benchmark::State& state) { DownloadInFrames(state, 0); }
void BM_WebRequestDownloadPaced30(benchmark::State& state) { DownloadInFrames(state, 30); }
void BM_WebRequestDownloadPaced60(benchmark::State& state) { DownloadInFrames(state, 60); }

void BM_CurlDownload(benchmark::State& state) {
  Workspace& w = Space();
  TimedDownload(state, "curl failed (is curl installed?)", [&](const fs::path& output) {
    return bench::RunProgram({"curl", "--silent", "--fail", "--output", output.string(), w.BundleUrl()});
  });
}

// --- the launch from disk -----------------------------------------------------------------------

// From the host's ParametersTransmit to the main scene active, through the module's C interface
// as the host drives it: frames back to back on a simulated clock (`frame_rate` 0), or paced by
// the host on the real clock at `frame_rate` frames a second (each frame starts 1/frame_rate s
// after the one before; the engine's own clock is real then too). The module is made and the
// launcher started (its first frame) before the clock starts, and the bundle's pages are evicted
// then, as at the first launch after a device start. The "frames" counter is the number of
// frames from the host's call to the main scene active.
void LaunchFromDisk(benchmark::State& state, int frame_rate) {
  Workspace& w = Space();
  Debug::SetConsoleOutput(false);
  const std::string settings_json = R"({"content": {"releaseBase": ")" + w.base + R"(master/", "testBase": ")" +
                                    w.base + R"(test/"}})";
  const std::string parameters = LaunchPlan::DemoParameters(kProduct);
  const std::string main_scene = LaunchPlan::MainScene(kProduct);
  const std::string persistent = w.persistent.string(), cache = w.cache.string();

  for (auto _ : state) {
    sandtray_settings settings;
    sandtray_settings_default(&settings);
    settings.persistent_data_path = persistent.c_str();
    settings.temporary_cache_path = cache.c_str();
    settings.package_path = SANDTRAY_PACKAGE_DIR;
    settings.settings_json = settings_json.c_str();
    settings.clock_step = frame_rate > 0 ? 0.0 : 1.0 / 30.0;
    char error[512];
    sandtray_module* module = sandtray_create(&settings, error, sizeof error);
    if (!module) {
      state.SkipWithError(error);
      break;
    }
    int errors = 0;
    const int token = Debug::AddLogCallback([&errors](const std::string&, const std::string&, LogType type) {
      if (type == LogType::Error || type == LogType::Assert || type == LogType::Exception) ++errors;
    });
    bool ok = sandtray_load_scene(module, LaunchPlan::kLauncherScene) == SANDTRAY_OK && sandtray_run_frame(module) == 1;
    ::sync();
    ok = ok && Evict(w.persistent / kBundle);

    const auto start = Clock::now();
    ok = ok && sandtray_call(module, LaunchPlan::kLauncherObject, LaunchPlan::kLaunchMethod, parameters.c_str()) ==
                   SANDTRAY_OK;
    int frames = 0;
    const auto frame_length = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(frame_rate > 0 ? 1.0 / frame_rate : 0.0));
    auto next_frame = start;
    while (ok && errors == 0 && SceneManager::GetActiveScene().name() != main_scene) {
      if (frame_rate > 0) {
        std::this_thread::sleep_until(next_frame);
        next_frame += frame_length;
      }
      ok = sandtray_run_frame(module) == 1 && ++frames < kLaunchFrameLimit;
    }
    state.SetIterationTime(Seconds(start));
    state.counters["frames"] = frames;

    Debug::RemoveLogCallback(token);
    sandtray_destroy(module);
    if (!ok || errors > 0) {
      state.SkipWithError("the launch did not reach its main scene (or logged an error)");
      break;
    }
  }
}

void BM_LaunchFromDisk(benchmark::State& state) { LaunchFromDisk(state, 0); }
void BM_LaunchFromDiskPaced30(benchmark::State& state) { LaunchFromDisk(state, 30); }
void BM_LaunchFromDiskPaced60(benchmark::State& state) { LaunchFromDisk(state, 60); }

// Reading the bundle file once, start to end, after its pages were evicted.
void BM_ReadEvictedBundle(benchmark::State& state) {
  Workspace& w = Space();
  const fs::path file = w.persistent / kBundle;
  const std::uint64_t size = fs::file_size(file);
  std::vector<char> buffer(kMiB);
  for (auto _ : state) {
    ::sync();
    if (!Evict(file)) {
      state.SkipWithError("the bundle's pages could not be evicted");
      break;
    }
    const auto start = Clock::now();
    const int fd = ::open(file.c_str(), O_RDONLY);
    std::uint64_t total = 0;
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer.data(), buffer.size())) > 0;)
      total += static_cast<std::uint64_t>(got);
    if (fd >= 0) ::close(fd);
    state.SetIterationTime(Seconds(start));
    benchmark::DoNotOptimize(buffer.data());
    if (total != size) {
      state.SkipWithError("the bundle could not be read whole");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

#define LAUNCH_BENCH(fn) \
  BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)
LAUNCH_BENCH(BM_WebRequestDownload);
LAUNCH_BENCH(BM_WebRequestDownloadPaced30);
LAUNCH_BENCH(BM_WebRequestDownloadPaced60);
LAUNCH_BENCH(BM_CurlDownload);
LAUNCH_BENCH(BM_LaunchFromDisk);
LAUNCH_BENCH(BM_LaunchFromDiskPaced30);
LAUNCH_BENCH(BM_LaunchFromDiskPaced60);
LAUNCH_BENCH(BM_ReadEvictedBundle);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          Pair{"downloading the 256 MiB scene bundle from the loopback content server into a file (WebRequest with "
               "DownloadHandlerFile on the transfer thread), frames back to back",
               "BM_WebRequestDownload", "BM_CurlDownload", 1.0, "curl --output of the same URL to the same disk"},
          Pair{"the same download with frames paced on the real clock at 30 a second", "BM_WebRequestDownloadPaced30",
               "BM_CurlDownload", 1.0, "curl --output of the same URL to the same disk"},
          Pair{"the same download with frames paced on the real clock at 60 a second", "BM_WebRequestDownloadPaced60",
               "BM_CurlDownload", 1.0, "curl --output of the same URL to the same disk"},
          Pair{"a launch of Sablo whose 256 MiB bundle is on disk, evicted from the page cache: from ParametersTransmit "
               "to MainScene_Sablo active (loopback version check, bundle opened, scene loaded)",
               "BM_LaunchFromDisk", "BM_ReadEvictedBundle", 1.5, "reading the bundle file once after fadvise DONTNEED"},
          Pair{"the same launch with the host pacing frames at 30 a second on the real clock",
               "BM_LaunchFromDiskPaced30", "BM_ReadEvictedBundle", 3.0,
               "reading the bundle file once after fadvise DONTNEED"},
          Pair{"the same launch with the host pacing frames at 60 a second on the real clock",
               "BM_LaunchFromDiskPaced60", "BM_ReadEvictedBundle", 2.5,
               "reading the bundle file once after fadvise DONTNEED"},
      });
}
