/*
 * Gives every test its own engine and temporary directory, then tears both down. SetUp fills in
 * default settings, passes them to Configure and starts the engine; a log callback collects lines
 * that LinesOf and Logged search later.
 */
#include "tests/support/EngineFixture.h"

#include <fstream>
#include <random>
#include <sstream>

#include <unistd.h>

#include "module/ModuleTypes.h"

namespace sandtray::testing {

void EngineTest::SetUp() {
  auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  m_root = std::filesystem::temp_directory_path() /
           ("sandtray-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(getpid()));
  // A process id can be reused, so a directory left by an earlier run may have this same name.
  std::filesystem::remove_all(m_root);
  std::filesystem::create_directories(m_root);
  EngineSettings settings;
  settings.persistent_data_path = (m_root / "persistent").string();
  settings.temporary_cache_path = (m_root / "cache").string();
  settings.package_path = SANDTRAY_TEST_PACKAGE;
  settings.clock = std::make_unique<SimulatedClock>(1.0 / 30.0);
  // Runs after the defaults so an override wins, and m_root already exists for it to use.
  Configure(settings);
  Debug::SetConsoleOutput(std::getenv("SANDTRAY_TEST_LOG") != nullptr);
  // Registered before Start, so lines logged during startup are collected too.
  m_log_token = Debug::AddLogCallback([this](const std::string& message, const std::string& stack, LogType type) {
    logs.push_back({type, message, stack});
  });
  Engine::Start(std::move(settings));
}

void ModuleTest::SetUp() {
  RegisterModuleTypes();
  EngineTest::SetUp();
}

void EngineTest::TearDown() {
  Engine::Stop();
  // Removed only after Stop, which keeps shutdown lines; the callback captures this and must not
  // outlive the fixture.
  Debug::RemoveLogCallback(m_log_token);
  Debug::SetConsoleOutput(true);
  std::error_code ec;
  std::filesystem::remove_all(m_root, ec);
}

void EngineTest::RunFrames(int frames) { Engine::Current().RunFrames(frames); }

std::vector<EngineTest::LogLine> EngineTest::LinesOf(LogType type) const {
  std::vector<LogLine> out;
  // Matches the type exactly: asking for Warning leaves out Error lines.
  for (auto& line : logs)
    if (line.type == type) out.push_back(line);
  return out;
}

bool EngineTest::Logged(LogType type, const std::string& fragment) const {
  for (auto& line : logs)
    if (line.type == type && line.message.find(fragment) != std::string::npos) return true;
  return false;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadFile(const std::filesystem::path& path) {
  // A file that cannot be opened yields an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

Settings ParseSettings(std::string_view text) {
  std::string error;
  std::optional<Settings> settings = Settings::Parse(text, error);
  if (!settings) {
    // Non-fatal, so the test continues with empty settings.
    ADD_FAILURE() << "settings text " << error;
    return {};
  }
  return *settings;
}

}  // namespace sandtray::testing
