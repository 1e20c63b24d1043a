// Deeply nested JSON from a host, fed through the C interface: the settings text of
// sandtray_create and the parameter text of a ParametersTransmit call. Both are refused with a
// clear error; neither may exhaust the stack.
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/Debug.h"
#include "sandtray/sandtray.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kLevels = 100000;

// {"route":"Sablo","x":[[[ ... ]]]} with `levels` nested arrays.
std::string DeepParameters(int levels) {
  std::string text = R"({"route":"Sablo","appSecret":"deep-secret-1234","x":)";
  text.append(static_cast<std::size_t>(levels), '[');
  text.append(static_cast<std::size_t>(levels), ']');
  return text + "}";
}

class DeepJsonThroughHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("sandtray-deep-json-" + std::to_string(getpid()));
    fs::remove_all(m_root);
    m_persistent = (m_root / "persistent").string();
    m_cache = (m_root / "cache").string();
    sandtray_settings_default(&m_settings);
    m_settings.persistent_data_path = m_persistent.c_str();
    m_settings.temporary_cache_path = m_cache.c_str();
    m_settings.package_path = SANDTRAY_TEST_PACKAGE;
    m_settings.clock_step = 1.0 / 30.0;
    Debug::SetConsoleOutput(std::getenv("SANDTRAY_TEST_LOG") != nullptr);
    m_log_token = Debug::AddThreadedLogCallback([this](const std::string& message, const std::string&, LogType) {
      std::lock_guard guard(m_log_lock);
      m_logs.push_back(message);
    });
  }
  void TearDown() override {
    Debug::RemoveLogCallback(m_log_token);
    Debug::SetConsoleOutput(true);
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  std::vector<std::string> Logs() {
    std::lock_guard guard(m_log_lock);
    return m_logs;
  }

  fs::path m_root;
  std::string m_persistent, m_cache;
  sandtray_settings m_settings{};
  std::mutex m_log_lock;  // guards m_logs
  std::vector<std::string> m_logs;
  int m_log_token = 0;
};

TEST_F(DeepJsonThroughHostTest, DeepSettingsAreRefusedByCreateWithTheDepthAndPosition) {
  std::string deep = R"({"content":)";
  deep.append(kLevels, '[');
  deep.append(kLevels, ']');
  deep += "}";
  m_settings.settings_json = deep.c_str();
  char error[512] = "";
  sandtray_module* module = sandtray_create(&m_settings, error, sizeof error);
  EXPECT_EQ(module, nullptr);
  if (module) sandtray_destroy(module);
  EXPECT_THAT(error, HasSubstr("settings_json is not valid JSON: arrays and objects nested deeper than 512 levels"));
  // The opening bracket of level 513: the top-level object is level 1.
  EXPECT_THAT(error, HasSubstr("(line 1, column " + std::to_string(11 + 511 + 1) + ")"));
}

TEST_F(DeepJsonThroughHostTest, DeepParametersAreRefusedAndTheModuleGoesOn) {
  char error[512] = "";
  sandtray_module* module = sandtray_create(&m_settings, error, sizeof error);
  ASSERT_NE(module, nullptr) << error;
  ASSERT_EQ(sandtray_load_scene(module, "LoadingScene"), SANDTRAY_OK);
  ASSERT_EQ(sandtray_run_frame(module), 1);

  const std::string deep = DeepParameters(kLevels);
  ASSERT_EQ(sandtray_call(module, "LoadSceneManager", "ParametersTransmit", deep.c_str()), SANDTRAY_OK);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(sandtray_run_frame(module), 1);

  bool refused = false;
  for (const std::string& line : Logs()) {
    EXPECT_THAT(line, Not(HasSubstr("deep-secret-1234")));
    if (line.find("ParametersTransmit: the parameter text is refused") != std::string::npos) {
      refused = true;
      EXPECT_THAT(line, HasSubstr("nested deeper than 512 levels"));
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_EQ(sandtray_destroy(module), SANDTRAY_OK);
}

}  // namespace
}  // namespace sandtray
