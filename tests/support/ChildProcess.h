#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace sandtray::testing {

// Starts this test program again with only the test `test` selected (a DISABLED_ one may be
// named) and `variables` ("NAME=value") added to the environment; the child's id, 0 when it could
// not start (a test failure).
inline pid_t SpawnThisTest(const std::string& test, const std::vector<std::string>& variables) {
  std::vector<std::string> env_texts;
  for (char** e = environ; *e; ++e) env_texts.emplace_back(*e);
  for (const std::string& variable : variables) env_texts.push_back(variable);
  std::vector<char*> env;
  for (auto& text : env_texts) env.push_back(text.data());
  env.push_back(nullptr);
  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=" + test;
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {program.data(), filter.data(), disabled.data(), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()), 0);
  return pid;
}

// Waits (30 s at most) until a file of `directory` whose name holds `fragment` has bytes, then
// kills `child` with SIGKILL and reaps it; the name of that file, or empty when none came.
inline std::string KillWhenWriting(pid_t child, const std::filesystem::path& directory, const std::string& fragment) {
  namespace fs = std::filesystem;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::string seen;
  while (seen.empty() && std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
      const std::string name = entry.path().filename().string();
      std::error_code size_ec;
      if (name.find(fragment) != std::string::npos && fs::file_size(entry.path(), size_ec) > 0) seen = name;
    }
    if (seen.empty()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  return seen;
}

}  // namespace sandtray::testing
