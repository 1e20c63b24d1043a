// A host drives a product through the C interface: launch from the content server into the
// main scene, quit to the exit scene, back into a main scene, and a relaunch through the
// launcher's quit button; it hears the stored message at every launcher start and "Quit" from
// the exit scene, and the start-up chain runs at every entry into a main scene.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "module/launch/AppInitManager.h"
#include "module/launch/LoadSceneManager.h"
#include "platform/assets/AssetBundleWriter.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Button.h"
#include "sandtray/sandtray.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/LoopbackServer.h"

namespace sandtray {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChainBegins = "AppInitManager: opening the loading window";
constexpr const char* kChainReachesMain = "AppInitManager: running Main";

class HostLaunchCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_root = fs::temp_directory_path() / ("sandtray-launch-cycle-" + std::to_string(getpid()));
    fs::remove_all(m_root);
    fs::create_directories(m_root);
    // The assembled package, with the product "Tavimor"'s main scene built in: the exit scene's
    // ReloadMainScene loads it by name.
    fs::copy(SANDTRAY_TEST_PACKAGE, m_root / "package", fs::copy_options::recursive);
    const fs::path scenes = fs::path(SANDTRAY_SOURCE_DIR) / "content/scenes";
    fs::copy_file(scenes / "MainScene.scene.json", m_root / "package/Scenes/MainScene.scene.json");
    // The content server holds version 3 of the "Sablo" scene bundle.
    AssetBundleWriter writer;
    ASSERT_TRUE(writer.Add("Scenes/MainScene_Sablo", AssetFormat::Scene,
                           testing::ReadFile(scenes / "MainScene_Sablo.scene.json")))
        << writer.error();
    const auto bytes = writer.ToBytes(BundleForm::Download, 1);
    m_server.ServeContent("/master/1.8.1/Scene/versionsablo.txt", "3");
    m_server.ServeContent("/master/1.8.1/Scene/mainscenesablo_android_3", std::string(bytes.begin(), bytes.end()));
    m_server.Start();

    m_package = (m_root / "package").string();
    m_persistent = (m_root / "persistent").string();
    m_cache = (m_root / "cache").string();
    m_settings_json = R"({"content": {"releaseBase": ")" + m_server.Url("/master/") + R"("}})";
    sandtray_settings_default(&m_settings);
    m_settings.persistent_data_path = m_persistent.c_str();
    m_settings.temporary_cache_path = m_cache.c_str();
    m_settings.package_path = m_package.c_str();
    m_settings.settings_json = m_settings_json.c_str();
    m_settings.clock_step = 1.0 / 30.0;
    Debug::SetConsoleOutput(std::getenv("SANDTRAY_TEST_LOG") != nullptr);
    m_log_token = Debug::AddThreadedLogCallback([this](const std::string& message, const std::string&, LogType) {
      std::lock_guard guard(m_lock);
      m_logs.push_back(message);
    });
  }

  void TearDown() override {
    if (m_module) sandtray_destroy(m_module);
    Debug::RemoveLogCallback(m_log_token);
    Debug::SetConsoleOutput(true);
    m_server.Stop();
    AppInitManager::AppFirstInit = false;
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  static void Heard(void* user, const char* text) { static_cast<HostLaunchCycleTest*>(user)->m_heard.emplace_back(text); }

  int Logged(const std::string& fragment) {
    std::lock_guard guard(m_lock);
    return static_cast<int>(std::count_if(m_logs.begin(), m_logs.end(),
                                          [&](const std::string& line) { return line.find(fragment) != std::string::npos; }));
  }

  std::string ActiveScene() {
    char name[128] = "";
    sandtray_get_active_scene(m_module, name, sizeof name);
    return name;
  }

  // Runs frames, with a moment of real time between them (downloads and conversions run in real
  // time), until `done`; false when it still does not hold after 20 s.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      if (sandtray_run_frame(m_module) != 1) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  // The host launches "Sablo" from the launcher and waits for the main scene's chain to reach
  // the main script for the `entry`-th time.
  void LaunchSablo(int entry) {
    ASSERT_EQ(sandtray_call(m_module, "LoadSceneManager", "ParametersTransmit", R"({"route": "Sablo"})"), SANDTRAY_OK);
    ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "MainScene_Sablo" && Logged(kChainReachesMain) >= entry; }))
        << "the main scene's start-up chain did not reach Main (scene " << ActiveScene() << ")";
  }

  fs::path m_root;
  testing::LoopbackServer m_server;
  std::string m_package, m_persistent, m_cache, m_settings_json;
  sandtray_settings m_settings{};
  sandtray_module* m_module = nullptr;
  std::vector<std::string> m_heard;
  std::mutex m_lock;
  std::vector<std::string> m_logs;
  int m_log_token = 0;
};

TEST_F(HostLaunchCycleTest, LaunchQuitAndRelaunchRunTheChainAtEveryEntryAndTellTheHost) {
  char error[512] = "";
  m_module = sandtray_create(&m_settings, error, sizeof error);
  ASSERT_NE(m_module, nullptr) << error;
  ASSERT_EQ(sandtray_set_message_callback(m_module, &HostLaunchCycleTest::Heard, this), SANDTRAY_OK);

  // Launch: the launcher hands over the (empty) stored message, then the product's main scene
  // comes from the server and its chain runs once.
  ASSERT_EQ(sandtray_load_scene(m_module, "LoadingScene"), SANDTRAY_OK);
  ASSERT_EQ(sandtray_run_frame(m_module), 1);
  EXPECT_EQ(m_heard, std::vector<std::string>{""});
  LaunchSablo(1);
  EXPECT_EQ(Logged(kChainBegins), 1);

  // Quit: the test quit button leads to the exit scene, which tells the host.
  ASSERT_EQ(sandtray_call(m_module, "TestQuit", "TestQuitButtonPressed", ""), SANDTRAY_OK);
  ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "EmptyScene"; }));
  EXPECT_EQ(m_heard, (std::vector<std::string>{"", "Quit"}));

  // The host brings the main scene back over the channel; the chain runs again.
  ASSERT_EQ(sandtray_call(m_module, "EmptySceneManager", "ReloadMainScene", "any text"), SANDTRAY_OK);
  ASSERT_TRUE(RunUntil([&] { return ActiveScene() == "MainScene" && Logged(kChainReachesMain) >= 2; }));
  EXPECT_EQ(Logged(kChainBegins), 2);

  // Relaunch through the launcher: its quit button stores "Quit", clears the start-up flag and
  // starts the launcher again, which hands the stored message to the host once.
  AppInitManager::AppFirstInit = true;  // as the scripts set it once they ran
  ASSERT_EQ(sandtray_load_scene(m_module, "LoadingScene"), SANDTRAY_OK);
  ASSERT_EQ(sandtray_run_frame(m_module), 1);
  GameObject* launcherObject = GameObject::Find("LoadSceneManager");
  ASSERT_NE(launcherObject, nullptr);
  launcherObject->GetComponent<LoadSceneManager>()->my_Quit->onClick().Invoke();
  EXPECT_FALSE(AppInitManager::AppFirstInit);
  ASSERT_TRUE(RunUntil([&] { return m_heard.size() >= 4; }));
  EXPECT_EQ(m_heard, (std::vector<std::string>{"", "Quit", "", "Quit"}));

  // The second launch finds the bundle on disk and its main scene runs the chain again.
  LaunchSablo(3);
  EXPECT_EQ(Logged(kChainBegins), 3);
  EXPECT_EQ(m_server.hits("/master/1.8.1/Scene/mainscenesablo_android_3"), 1) << "the bundle is fetched once";
  EXPECT_EQ(Logged(AppInitManager::kNoRemoteConsole), 1);
  EXPECT_EQ(sandtray_destroy(m_module), SANDTRAY_OK);
  m_module = nullptr;
}

}  // namespace
}  // namespace sandtray
