// The logger's producer cost and end-to-end throughput, each beside its reference in one run:
// a mutex-protected vector of formatted messages written once per frame (the floor), and
// spdlog's asynchronous logger with a queue large enough that its producers never wait.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchReport.h"
#include "module/diagnostics/Logger.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

constexpr int kMessages = 1000000;
constexpr const char* kFormat = "message {0} from thread {1}";

// Set when a run found other than one line per message in its file, or could not run. Such a run
// is left out of the ratio table, so the program's status reports it.
std::atomic<bool> g_lost_messages{false};

fs::path BenchDirectory() {
  static const fs::path dir = fs::temp_directory_path() / ("sandtray-bench-logger-" + std::to_string(getpid()));
  return dir;
}

// Lines in `path` ending with `line_end`.
long CountLines(const fs::path& path, std::string_view line_end) {
  std::ifstream in(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  long count = 0;
  for (std::size_t at = text.find(line_end); at != std::string::npos; at = text.find(line_end, at + line_end.size()))
    ++count;
  return count;
}

// False (and the run skipped with an error) unless `path` holds one line per message.
bool EveryMessageArrived(benchmark::State& state, const fs::path& path, std::string_view line_end) {
  long lines = CountLines(path, line_end);
  if (lines == kMessages) return true;
  g_lost_messages = true;
  state.SkipWithError(fmt::format("{} of {} messages reached {}", lines, kMessages, path.string()).c_str());
  return false;
}

// Runs `produce(thread, count)` on `threads` threads, kMessages in all, while this thread runs
// `frame` at 60 frames a second until they are done. Returns the seconds until the last
// producer finished.
double RunProducers(int threads, const std::function<void(int, int)>& produce, const std::function<void()>& frame) {
  constexpr auto kFrame = std::chrono::microseconds(16667);
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  auto start = SteadyClock::now();
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      produce(t, kMessages / threads);
      finished.fetch_add(1, std::memory_order_release);
    });
  }
  auto next_frame = start + kFrame;
  while (finished.load(std::memory_order_acquire) < threads) {
    if (SteadyClock::now() >= next_frame) {
      frame();
      next_frame += kFrame;
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
  }
  for (auto& worker : workers) worker.join();
  return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

struct EngineScope {
  EngineScope() {
    Debug::SetConsoleOutput(false);
    fs::create_directories(BenchDirectory());
    EngineSettings settings;
    settings.temporary_cache_path = (BenchDirectory() / "cache").string();
    settings.clock = std::make_unique<SimulatedClock>(1.0 / 30.0);
    Engine::Start(std::move(settings));
  }
  ~EngineScope() { Engine::Stop(); }
};

void ProduceThroughLogger(int thread, int count) {
  for (int i = 0; i < count; ++i) Logger::LogDebug(kFormat, i, thread);
}

// `until_written`: time until every message is in the file, else until the producers are done.
void LoggerRun(benchmark::State& state, int threads, bool until_written) {
  EngineScope engine;
  Logger* logger = Logger::Instance();
  if (logger == nullptr || !logger->IsRun()) {
    g_lost_messages = true;
    state.SkipWithError("the logger did not start");
    return;
  }
  const fs::path path = logger->logfile();
  for (auto _ : state) {
    fs::resize_file(path, 0);  // the file is written at its end, so this starts it afresh
    auto frame = [] { Engine::Current().RunFrame(); };
    double seconds = RunProducers(threads, ProduceThroughLogger, frame);
    auto drained = SteadyClock::now();
    frame();
    if (until_written) seconds += std::chrono::duration<double>(SteadyClock::now() - drained).count();
    state.SetIterationTime(seconds);
    if (!EveryMessageArrived(state, path, "\r\n")) return;
  }
}

// The floor: producers format the message and append it to a vector under a mutex; each frame
// swaps the vector out and writes it with one system write.
class FloorLog {
 public:
  explicit FloorLog(const fs::path& path)
      : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)) {}
  ~FloorLog() { ::close(m_fd); }

  void Produce(int thread, int count) {
    for (int i = 0; i < count; ++i) {
      std::string text = fmt::format(kFormat, i, thread);
      std::lock_guard lock(m_lock);
      m_queue.push_back(std::move(text));
    }
  }

  void Frame() {
    {
      std::lock_guard lock(m_lock);
      if (m_queue.empty()) return;
      m_queue.swap(m_batch);
    }
    m_buffer.clear();
    for (const std::string& text : m_batch) m_buffer.append(text).append("\r\n");
    m_batch.clear();
    for (std::string_view rest = m_buffer; !rest.empty();) {
      ssize_t written = ::write(m_fd, rest.data(), rest.size());
      if (written <= 0) return;
      rest.remove_prefix(static_cast<std::size_t>(written));
    }
  }

 private:
  int m_fd;
  std::mutex m_lock;  // guards m_queue
  std::vector<std::string> m_queue;
  std::vector<std::string> m_batch;
  std::string m_buffer;
};

void FloorRun(benchmark::State& state, int threads) {
  const fs::path path = BenchDirectory() / "floor.log";
  fs::create_directories(BenchDirectory());
  for (auto _ : state) {
    FloorLog log(path);
    double seconds = RunProducers(
        threads, [&log](int thread, int count) { log.Produce(thread, count); }, [&log] { log.Frame(); });
    log.Frame();
    state.SetIterationTime(seconds);
    if (!EveryMessageArrived(state, path, "\r\n")) return;
  }
}

// spdlog's asynchronous logger with one worker and a queue of kMessages entries, so that its
// producers never block on a full queue (its default of 8,192 would make them wait for the
// worker), writing a line like ours; timed until its queue is empty. Making the pool (which
// allocates the whole queue up front) and freeing it are not timed.
void SpdlogRun(benchmark::State& state, int threads) {
  const fs::path path = BenchDirectory() / "spdlog.log";
  fs::create_directories(BenchDirectory());
  for (auto _ : state) {
    spdlog::init_thread_pool(kMessages, 1);
    std::shared_ptr<spdlog::details::thread_pool> pool = spdlog::thread_pool();
    auto start = SteadyClock::now();
    auto logger = spdlog::create_async<spdlog::sinks::basic_file_sink_mt>("bench", path.string(), true);
    logger->set_pattern("tid:%t %l:%Y-%m-%d,%H:%M:%S %v");
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
      workers.emplace_back([&logger, t, threads] {
        for (int i = 0; i < kMessages / threads; ++i) logger->info(kFormat, i, t);
      });
    }
    for (auto& worker : workers) worker.join();
    logger.reset();
    while (pool->queue_size() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
    state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
    spdlog::shutdown();  // joins the worker once it has written the last message, closes the file
    pool.reset();
    if (!EveryMessageArrived(state, path, "\n")) return;
  }
}

void Register() {
  for (int threads : {1, 4}) {
    auto suffix = fmt::format("_{}thread{}", threads, threads == 1 ? "" : "s");
    benchmark::RegisterBenchmark(("BM_LoggerProduce" + suffix).c_str(),
                                 [threads](benchmark::State& s) { LoggerRun(s, threads, false); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_FloorProduce" + suffix).c_str(),
                                 [threads](benchmark::State& s) { FloorRun(s, threads); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_LoggerThroughput" + suffix).c_str(),
                                 [threads](benchmark::State& s) { LoggerRun(s, threads, true); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_SpdlogAsync" + suffix).c_str(),
                                 [threads](benchmark::State& s) { SpdlogRun(s, threads); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  sandtray::Register();
  int status = sandtray::bench::RunAndReport(
      argc, argv,
      {
          {"producer cost, 1,000,000 messages, 1 thread", "BM_LoggerProduce_1thread", "BM_FloorProduce_1thread", 2.0,
           "formatted text appended to a vector under a mutex"},
          {"producer cost, 1,000,000 messages, 4 threads", "BM_LoggerProduce_4threads", "BM_FloorProduce_4threads", 2.0,
           "formatted text appended to a vector under a mutex"},
          {"throughput to the file, 1,000,000 messages, 1 thread", "BM_LoggerThroughput_1thread",
           "BM_SpdlogAsync_1thread", 0.5, "spdlog asynchronous logger, 1M-entry queue"},
          {"throughput to the file, 1,000,000 messages, 4 threads", "BM_LoggerThroughput_4threads",
           "BM_SpdlogAsync_4threads", 0.5, "spdlog asynchronous logger, 1M-entry queue"},
      });
  std::error_code ignored;
  std::filesystem::remove_all(sandtray::BenchDirectory(), ignored);
  if (sandtray::g_lost_messages) {
    std::printf("\nSome messages did not reach their file (see the errors above).\n");
    return 1;
  }
  return status;
}
