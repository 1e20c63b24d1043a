// The resource update's download queue beside its references in one run:
//   - one 256 MiB bundle from the loopback content server through the queue (a batch of one,
//     frames back to back) against the curl command line fetching the same URL into a file;
//   - a batch of 2,000 bundles of 4 KiB through the queue against fetching the same files one
//     after another with libcurl directly (one easy handle, each body written to its file), and
//     the same batch size with frames paced at 30 a second (measured on 60 files: one file in
//     flight per frame walk costs whole frames per file);
//   - the queue's own work in one frame (the walk of the head batch) at 200 and 2,000 files.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include "apps/sandtray/ContentServer.h"
#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "module/ModuleTypes.h"
#include "module/resources/AssetBundleData.h"
#include "module/resources/AssetBundleDataWriter.h"
#include "module/resources/AssetBundleManager.h"
#include "module/resources/BundleNaming.h"
#include "module/resources/DownloadSourceModel.h"
#include "module/resources/UpdateAssetBundleManager.h"
#include "module/util/MD5Utils.h"
#include "platform/assets/AssetBundleWriter.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/GameObject.h"
#include "platform/web/DownloadHandlerFile.h"
#include "platform/web/WebRequest.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr int kSmallCount = 2000;
constexpr int kPacedCount = 60;
constexpr int kRepetitions = 5;

std::string Hex(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%04d", i);
  return text;
}

// The server's tree: <root>/server/res/ with the big bundle, 2,000 small ones, dep.all and
// version.all; an empty shipped set in <root>/package. Built once, removed at exit.
struct Workspace {
  fs::path root, res, package, out;
  ContentServer server;
  std::string base;  // http://127.0.0.1:PORT/res/
  AssetBundleData big;
  std::vector<AssetBundleData> small;
  std::uint64_t big_bytes = 0;

  Workspace() {
    root = fs::temp_directory_path() / ("sandtray-update-bench-" + std::to_string(::getpid()));
    res = root / "server" / "res";
    package = root / "package";
    out = root / "out";
    for (const fs::path& dir : {res, package / "AssetBundles", out}) fs::create_directories(dir);
    std::mt19937_64 random(5);
    std::vector<AssetBundleData> records;
    auto add = [&](const std::string& path, const std::string& payload) {
      AssetBundleWriter writer;
      writer.Add(path, AssetFormat::Bytes, payload);
      AssetBundleData record;
      record.debugName = path;
      record.fullName = BundleFullName(path);
      record.shortName = ToLowerAscii(path.substr(path.rfind('/') + 1));
      const std::string file = (res / record.fullName).string();
      if (!writer.Write(file, BundleForm::Download, 1)) std::abort();
      record.hash = MD5Utils::GetMD5FromFile(file);
      records.push_back(record);
      return record;
    };
    big = add("Art/Big.bytes", bench::RandomBytes(random, 256 * kMiB));
    big_bytes = fs::file_size(res / big.fullName);
    for (int i = 0; i < kSmallCount; ++i) small.push_back(add("Art/Small/s" + Hex(i) + ".bytes", bench::RandomBytes(random, 4096)));
    AssetBundleDataWriter().Save((res / "dep.all").string(), records);
    Write(res / "version.all", "2");
    AssetBundleDataWriter().Save((package / "AssetBundles" / "dep.all").string(), std::vector<AssetBundleData>{});
    Write(package / "AssetBundles" / "version.all", "1");
    ::sync();
    std::string error;
    const int port = server.Start(root / "server", "127.0.0.1", 0, error);
    if (port <= 0) std::abort();
    base = "http://127.0.0.1:" + std::to_string(port) + "/res/";
  }
  ~Workspace() {
    server.Stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  static void Write(const fs::path& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) std::abort();
  }
};

Workspace& Space() {
  static Workspace space;
  return space;
}

using bench::Clock;
using bench::Seconds;

// An engine over the workspace's package and a fresh persistent directory, with the update
// check done (so the downloaded set lists every bundle), frames back to back or paced.
struct UpdateEngine {
  std::unique_ptr<bench::BenchEngine> engine;
  UpdateAssetBundleManager* update = nullptr;
  int frames_per_second;
  fs::path persistent;

  explicit UpdateEngine(int fps) : frames_per_second(fps) {
    Workspace& w = Space();
    RegisterModuleTypes();
    persistent = w.root / "persistent";
    fs::remove_all(persistent);
    EngineSettings settings;
    settings.persistent_data_path = persistent.string();
    settings.temporary_cache_path = (w.root / "cache").string();
    settings.package_path = w.package.string();
    if (fps > 0) settings.clock = std::make_unique<RealClock>();
    engine = std::make_unique<bench::BenchEngine>(std::move(settings));
    bool ready = false;
    AssetBundleManager::Instance()->Init([&] { ready = true; });
    RunUntil([&] { return ready; });
    update = UpdateAssetBundleManager::Instance();
    update->InitDepFileHelper(nullptr);
    update->DownloadDepAllUrl = w.base;
    bool checked = false;
    update->InitDepFile([&] { checked = true; }, [](const std::string&) { std::abort(); });
    RunUntil([&] { return checked; });
  }

  template <class Done>
  std::int64_t RunUntil(Done done) {
    std::int64_t frames = 0;
    const auto frame = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(frames_per_second > 0 ? 1.0 / frames_per_second : 0.0));
    auto tick = Clock::now();
    while (!done()) {
      Engine::Current().RunFrame();
      ++frames;
      if (frames_per_second > 0) {
        tick += frame;
        std::this_thread::sleep_until(tick);
      }
    }
    return frames;
  }

  // Removes the cached copies, so that the next batch fetches them again.
  void Forget() {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(update->CacheDir(), ec))
      if (entry.path().extension() == ".ab") fs::remove(entry.path(), ec);
    update->ReadCacheDepAll();
  }

  // Fetches the bundles of `shortNames` as one batch; the frames it took.
  std::int64_t FetchBatch(const std::vector<std::string>& shortNames) {
    auto* batch = Object::New<DownloadSourceModel>();
    update->FillDownloadSourceData(batch, shortNames);
    if (batch->download.size() != shortNames.size()) std::abort();
    bool complete = false;
    batch->onComplete = [&] { complete = true; };
    update->BeginDownloadSource(batch);
    const std::int64_t frames = RunUntil([&] { return complete; });
    Object::DestroyImmediate(batch);
    return frames;
  }
};

std::vector<std::string> SmallNames(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back(Space().small[i].shortName);
  return names;
}

// --- one big bundle ------------------------------------------------------------------------------

void BM_QueueBigBundle(benchmark::State& state) {
  Workspace& w = Space();
  UpdateEngine e(0);
  for (auto _ : state) {
    e.Forget();
    ::sync();
    const auto start = Clock::now();
    e.FetchBatch({w.big.shortName});
    state.SetIterationTime(Seconds(start));
    std::error_code ec;
    if (fs::file_size(fs::path(e.update->CacheDir()) / w.big.fullName, ec) != w.big_bytes) {
      state.SkipWithError("the bundle did not arrive whole");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w.big_bytes));
}

void BM_CurlBigBundle(benchmark::State& state) {
  Workspace& w = Space();
  const fs::path output = w.out / w.big.fullName;
  for (auto _ : state) {
    fs::remove(output);
    ::sync();
    const auto start = Clock::now();
    const bool ok = bench::RunProgram({"curl", "--silent", "--fail", "--output", output.string(), w.base + w.big.fullName});
    state.SetIterationTime(Seconds(start));
    std::error_code ec;
    if (!ok || fs::file_size(output, ec) != w.big_bytes) {
      state.SkipWithError("curl failed (is curl installed?)");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(w.big_bytes));
  fs::remove(output);
}

// --- a batch of small bundles -------------------------------------------------------------------

void QueueSmall(benchmark::State& state, int fps, int count) {
  UpdateEngine e(fps);
  const auto names = SmallNames(count);
  std::int64_t frames = 0;
  for (auto _ : state) {
    e.Forget();
    const auto start = Clock::now();
    frames = e.FetchBatch(names);
    state.SetIterationTime(Seconds(start));
  }
  state.counters["frames per file"] = static_cast<double>(frames) / count;
  state.counters["ms per file"] =
      benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_QueueSmallBatch(benchmark::State& state) { QueueSmall(state, 0, kSmallCount); }
void BM_QueueSmallPaced30(benchmark::State& state) { QueueSmall(state, 30, kPacedCount); }
void BM_QueueSmallFew(benchmark::State& state) { QueueSmall(state, 0, kPacedCount); }

// The web layer alone: the same files one after another as WebRequests into files (the
// download handler's temporary file and MD5 check included), frames back to back; what the
// queue adds on top is its own.
void BM_WebRequestSmallFew(benchmark::State& state) {
  Workspace& w = Space();
  UpdateEngine e(0);
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < kPacedCount; ++i) {
      auto handler = std::make_shared<DownloadHandlerFile>((w.out / w.small[i].fullName).string());
      handler->expectedMd5 = w.small[i].hash;
      auto request = WebRequest::Create(w.base + w.small[i].fullName);
      request->SetDownloadHandler(handler);
      request->SendWebRequest();
      e.RunUntil([&] { return request->isDone(); });
      if (request->result() != WebRequestResult::Success) {
        state.SkipWithError("a request failed");
        break;
      }
    }
    state.SetIterationTime(Seconds(start));
  }
  for (int i = 0; i < kPacedCount; ++i) fs::remove(w.out / w.small[i].fullName);
}

std::size_t WriteToFile(char* data, std::size_t size, std::size_t n, void* file) {
  return std::fwrite(data, size, n, static_cast<FILE*>(file));
}

void CurlSmall(benchmark::State& state, int count) {
  Workspace& w = Space();
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &WriteToFile);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  for (auto _ : state) {
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
      const std::string name = w.small[i].fullName;
      const fs::path path = w.out / name;
      FILE* file = std::fopen(path.c_str(), "wb");
      curl_easy_setopt(curl, CURLOPT_URL, (w.base + name).c_str());
      curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
      const CURLcode code = curl_easy_perform(curl);
      std::fclose(file);
      if (code != CURLE_OK) {
        state.SkipWithError("libcurl failed");
        break;
      }
    }
    state.SetIterationTime(Seconds(start));
  }
  curl_easy_cleanup(curl);
  for (int i = 0; i < count; ++i) fs::remove(w.out / w.small[i].fullName);
}

void BM_LibcurlSmall(benchmark::State& state) { CurlSmall(state, kSmallCount); }
void BM_LibcurlSmallFew(benchmark::State& state) { CurlSmall(state, kPacedCount); }

// --- the queue's own work in one frame ----------------------------------------------------------

// A head batch of `count` files, every one done but the last, which is in flight: the frame's
// walk visits them all and sends nothing.
void QueueFrame(benchmark::State& state, int count) {
  UpdateEngine e(0);
  auto* batch = Object::New<DownloadSourceModel>();
  for (int i = 0; i < count; ++i)
    batch->download.Add(Space().small[i].fullName,
                        i + 1 < count ? SourceDownloadState::Complete : SourceDownloadState::Downloading);
  float seen = 0;
  batch->onUpdateProgress = [&seen](float p) { seen = p; };
  e.update->BeginDownloadSource(batch);
  for (auto _ : state) e.update->Update();
  benchmark::DoNotOptimize(seen);
  if (seen <= 0) state.SkipWithError("the batch was not walked");
  Object::DestroyImmediate(batch);
}

void BM_QueueFrame200(benchmark::State& state) { QueueFrame(state, 200); }
void BM_QueueFrame2000(benchmark::State& state) { QueueFrame(state, 2000); }

#define TIMED(fn) \
  BENCHMARK(fn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)
TIMED(BM_QueueBigBundle);
TIMED(BM_CurlBigBundle);
TIMED(BM_QueueSmallBatch);
TIMED(BM_LibcurlSmall);
TIMED(BM_QueueSmallPaced30);
TIMED(BM_QueueSmallFew);
TIMED(BM_WebRequestSmallFew);
TIMED(BM_LibcurlSmallFew);
BENCHMARK(BM_QueueFrame200)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);
BENCHMARK(BM_QueueFrame2000)->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  using sandtray::bench::Pair;
  const int code = sandtray::bench::RunAndReport(
      argc, argv,
      {
          Pair{"one 256 MiB bundle from the loopback content server through the download queue (a batch of one, "
               "checked against its MD5 and put in place, recorded in cache.all), frames back to back",
               "BM_QueueBigBundle", "BM_CurlBigBundle", 1.0, "curl --output of the same URL to the same disk"},
          Pair{"a batch of 2,000 bundles of 4 KiB through the queue, frames back to back", "BM_QueueSmallBatch",
               "BM_LibcurlSmall", 2.0, "the same files one after another with libcurl (one easy handle) into files"},
          Pair{"60 bundles of 4 KiB through the queue with frames paced at 30 a second (whole frames per file)",
               "BM_QueueSmallPaced30", "BM_LibcurlSmallFew", 1000.0,
               "the same 60 files with libcurl; reported, not a target: see bench/README.md"},
          Pair{"the queue's work in one frame, 2,000 files in the head batch against 200", "BM_QueueFrame2000",
               "BM_QueueFrame200", 12.0, "the same walk over 200 files (linear: 10)"},
      });
  curl_global_cleanup();
  return code;
}
