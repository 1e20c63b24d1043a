#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/EngineFixture.h"

namespace sandtray::testing {

// What a run of the program left: its exit code (-1 when it did not exit normally) and output.
struct Outcome {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// Runs the built `sandtray` program (SANDTRAY_EXE) as a child process, in a fresh directory of
// the test's own, with XDG_DATA_HOME inside it, so that the program's default data directory
// (DataDir()) is the test's too.
class ProgramFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_dir = std::filesystem::temp_directory_path() /
            ("sandtray-e2e-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
             std::to_string(getpid()));
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir);
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

  // Runs the program with `args` in the test's directory and waits for it.
  Outcome Run(const std::vector<std::string>& args) {
    const std::filesystem::path out_file = m_dir / "stdout.txt", err_file = m_dir / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(m_dir.c_str()) != 0) _exit(126);
      if (setenv("XDG_DATA_HOME", (m_dir / "xdg-data").c_str(), 1) != 0) _exit(126);
      int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
      std::string exe = SANDTRAY_EXE;
      std::vector<std::string> copies = args;
      std::vector<char*> argv{exe.data()};
      for (auto& a : copies) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(exe.c_str(), argv.data());
      _exit(127);
    }
    Outcome outcome;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.exit_code = WEXITSTATUS(status);
    outcome.out = ReadFile(out_file);
    outcome.err = ReadFile(err_file);
    return outcome;
  }

  // The program's default data directory in a run of this fixture.
  std::filesystem::path DataDir() const { return m_dir / "xdg-data" / "sandtray"; }

  std::filesystem::path m_dir;
};

}  // namespace sandtray::testing
