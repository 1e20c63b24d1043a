#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"

namespace sandtray::testing {

// A fresh engine per test on a simulated clock of 1/30 s, with its own temporary directories
// and the assembled demo package. Log lines are collected in `logs`.
class EngineTest : public ::testing::Test {
 protected:
  struct LogLine {
    LogType type;
    std::string message;
    std::string stack;
  };

  void SetUp() override;
  void TearDown() override;
  // Override to adjust the settings before the engine starts.
  virtual void Configure(EngineSettings& settings) { (void)settings; }

  void RunFrames(int frames);
  void RunFrame() { RunFrames(1); }
  // Log lines of at least `level` severity (Error, Assert, Warning, Log) or Exception.
  std::vector<LogLine> LinesOf(LogType type) const;
  bool Logged(LogType type, const std::string& fragment) const;

  std::filesystem::path m_root;  // temporary directory of this test
  std::vector<LogLine> logs;
  int m_log_token = 0;
};

// The settings of `text`; a text that is not a JSON object fails the test and gives empty settings.
Settings ParseSettings(std::string_view text);

// An engine test whose scenes and calls name the module's types (the launcher, its services):
// they are registered before the engine starts, as the C interface's create does.
class ModuleTest : public EngineTest {
 protected:
  void SetUp() override;
};

// Writes `text` to `path`, creating its directories.
void WriteFile(const std::filesystem::path& path, const std::string& text);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace sandtray::testing
