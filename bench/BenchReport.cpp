/*
 * Runs the registered benchmarks through a reporter that prints as usual and also remembers one
 * time per benchmark, then compares named pairs of those times in a table and turns the outcome
 * into an exit status. The times are complete only once the run has ended, so the table comes
 * after it. A separate helper starts an external program and waits for it, which lets a benchmark
 * time another tool.
 */
#include "bench/BenchReport.h"

#include <cstdio>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

namespace sandtray::bench {
namespace {

class Collector : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds_per_iteration;

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      if (run.error_occurred) continue;
      // With repetitions the median aggregate stands for the benchmark; without, its one run.
      std::string name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      // Of several repetitions the first is kept until the median arrives and overwrites it.
      if (run.run_type == Run::RT_Iteration && seconds_per_iteration.count(name)) continue;
      // The adjusted time is per iteration in the run's own unit and the multiplier is units per
      // second: 5 ms becomes 5 / 1000 = 0.005 s, so pairs with different units compare correctly.
      seconds_per_iteration[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int RunAndReport(int argc, char** argv, const std::vector<Pair>& pairs) {
  // Looked up before Initialize, which removes the flags it recognises from argv.
  bool filtered = false;
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--benchmark_filter", 0) == 0) filtered = true;
  benchmark::Initialize(&argc, argv);
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();

  int status = 0;
  std::printf("\n| measurement | subject | reference | ratio | limit | within |\n|---|---|---|---|---|---|\n");
  for (const auto& pair : pairs) {
    auto s = collector.seconds_per_iteration.find(pair.subject);
    auto r = collector.seconds_per_iteration.find(pair.reference);
    if (s == collector.seconds_per_iteration.end() || r == collector.seconds_per_iteration.end()) {
      // A pair whose benchmark failed (or was filtered out) has no ratio: say so, and fail
      // unless a filter left it out on purpose.
      std::printf("| %s | - | - | - | %.2f | not measured |\n", pair.label.c_str(), pair.limit);
      if (!filtered) status = 1;
      continue;
    }
    // 3 s against 2 s is 1.50: within a limit of 2.0, but over 1.3, where one such pair makes the
    // whole status 1.
    double ratio = s->second / r->second;
    bool ok = ratio <= pair.limit;
    if (!ok) status = 1;
    std::printf("| %s | %.3g s | %.3g s (%s) | %.2f | %.2f | %s |\n", pair.label.c_str(), s->second, r->second,
                pair.note.c_str(), ratio, pair.limit, ok ? "yes" : "NO");
  }
  return status;
}

bool RunProgram(const std::vector<std::string>& args, const std::string& cwd) {
  if (args.empty()) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  // The order matters: pid is waited for only if the spawn worked, and the exit code is read only
  // after a normal exit, so death by a signal counts as failure.
  return error == 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace sandtray::bench
