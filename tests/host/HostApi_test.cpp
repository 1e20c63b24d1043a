/*
 * Exercises the C interface of the module from the host's side, inside the test process, and looks
 * at the engine directly to confirm the effects. Each test creates a module from settings that the
 * fixture prepared, loads a small scene and queues calls to a probe component, whose answers come
 * back through the message callback when a frame runs. Answers carry the frame number, so the
 * tests can tell in which frame a call was handled. An engine exists once per process, so a module
 * has to be destroyed before the next one is created; the fixture destroys whatever a test leaves
 * behind.
 */
#include "sandtray/sandtray.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/host/HostMessage.h"
#include "platform/runtime/Application.h"
#include "platform/runtime/Debug.h"
#include "platform/runtime/Engine.h"
#include "platform/runtime/Time.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// The scene side of the C interface tests: answers host calls through its HostMessage.
class ApiProbe : public Behaviour {
  SANDTRAY_TYPE(ApiProbe, Behaviour)

 public:
  // Static so that tests can read it without reaching the component, which also means it outlives
  // the module and has to be cleared in SetUp. Pause and focus share the list so that their
  // relative order can be checked.
  static inline std::vector<std::string> pauses;
  // The thread that ran the latest Echo, compared with the test's own thread to show where queued
  // calls are carried out.
  static inline std::thread::id echo_thread;

  // Answers with the text and the current frame: "hello" handled in frame 1 comes back as
  // "echo:hello@1".
  void Echo(std::string text) {
    echo_thread = std::this_thread::get_id();
    GetComponent<HostMessage>()->SendToHost("echo:" + text + "@" + std::to_string(Time::frameCount()));
  }
  void Quit() { Application::Quit(); }
  void OnApplicationPause(bool paused) override { pauses.push_back(paused ? "paused" : "resumed"); }
  void OnApplicationFocus(bool focused) override { pauses.push_back(focused ? "focused" : "unfocused"); }
};

// These strings are the method names that sandtray_call looks for, so they must agree with the
// ones used in the tests.
SANDTRAY_REGISTER(ApiProbe) {
  t.Message("Echo", &ApiProbe::Echo);
  t.Message("Quit", &ApiProbe::Quit);
}

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The HostMessage component is required beside the probe, because Echo fetches it to send its
// answer. The object's name is the target that calls are addressed to.
constexpr const char* kProbeScene = R"({"objects": [
  {"name": "Probe", "components": [{"type": "HostMessage"}, {"type": "ApiProbe"}]}
]})";

// Passed to the callbacks as their user pointer. The nested results start at 99, which matches
// none of the expected codes, so a callback that did not run cannot be mistaken for one that got
// the right answer.
struct Heard {
  std::vector<std::string> texts;
  // Has to be set before ReenterFromCallback is installed, as that callback calls back into this
  // module.
  sandtray_module* module = nullptr;
  int nested_frame = 99;
  int nested_destroy = 99;
  int nested_call = 99;
};

// Copies the text into a string of its own, so nothing depends on how long the pointer stays
// valid.
void Record(void* user, const char* text) { static_cast<Heard*>(user)->texts.emplace_back(text); }

// Tries what a host must not do from inside a callback, and one thing it may.
void ReenterFromCallback(void* user, const char* text) {
  auto* heard = static_cast<Heard*>(user);
  // Stored before the nested attempts, so the outer message is on record whatever they do.
  heard->texts.emplace_back(text);
  heard->nested_frame = sandtray_run_frame(heard->module);
  heard->nested_destroy = sandtray_destroy(heard->module);
  // This Echo is handled in a later frame and would reach this callback again, queueing yet
  // another; a test has to install a different callback before running the next frame to end the
  // chain.
  heard->nested_call = sandtray_call(heard->module, "Probe", "Echo", "nested");
}

class HostApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterTypes<ApiProbe>();
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id give each test its own directory, even when several test
    // processes run at once.
    m_root = fs::temp_directory_path() / ("sandtray-api-" + std::string(info->name()) + "-" + std::to_string(getpid()));
    fs::remove_all(m_root);
    testing::WriteFile(m_root / "package" / "Scenes" / "Probe.scene.json", kProbeScene);
    // The settings hold plain char pointers into these three members, so the strings must stay
    // unchanged for as long as the settings are used.
    m_persistent = (m_root / "data" / "persistent").string();
    m_cache = (m_root / "data" / "cache").string();
    m_package = (m_root / "package").string();
    // Must come before the assignments below, because it overwrites the fields.
    sandtray_settings_default(&settings);
    settings.persistent_data_path = m_persistent.c_str();
    settings.temporary_cache_path = m_cache.c_str();
    settings.package_path = m_package.c_str();
    settings.clock_step = 1.0 / 30.0;
    ApiProbe::pauses.clear();
    // The console stays quiet unless the variable is set; its mere presence counts, whatever its
    // value.
    Debug::SetConsoleOutput(std::getenv("SANDTRAY_TEST_LOG") != nullptr);
    // Threaded: lines written off the module's thread are seen at once.
    m_log_token = Debug::AddThreadedLogCallback([this](const std::string& message, const std::string&, LogType type) {
      // The callback may run on whichever thread logs, so the list is guarded here and in Logged.
      std::lock_guard guard(m_log_lock);
      m_logs.push_back(std::string(LogTypeName(type)) + ": " + message);
    });
  }

  void TearDown() override {
    // Modules go first, while the log callback is still installed, so lines written during
    // shutdown are captured. The callback captures this fixture and therefore has to be removed
    // before the fixture is gone.
    for (sandtray_module* module : m_modules) sandtray_destroy(module);
    Debug::RemoveLogCallback(m_log_token);
    Debug::SetConsoleOutput(true);
    std::error_code ec;
    // The error code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(m_root, ec);
  }

  // Creates a module from the current settings and records it for TearDown if that succeeds. The
  // buffer starts as "untouched", so a caller can tell whether the interface wrote to it: success
  // is expected to leave an empty string.
  sandtray_module* Create(std::string* error_out = nullptr) {
    char error[512] = "untouched";
    sandtray_module* module = sandtray_create(&settings, error, sizeof error);
    if (error_out) *error_out = error;
    if (module) m_modules.push_back(module);
    return module;
  }

  // For tests that end a module themselves. Taking it off the list keeps TearDown from destroying
  // it a second time; if the destroy is refused, the ASSERT returns early and the module stays
  // listed.
  void Destroy(sandtray_module* module) {
    ASSERT_EQ(sandtray_destroy(module), SANDTRAY_OK);
    std::erase(m_modules, module);
  }

  bool Logged(const std::string& fragment) {
    std::lock_guard guard(m_log_lock);
    for (auto& line : m_logs)
      if (line.find(fragment) != std::string::npos) return true;
    return false;
  }

  sandtray_settings settings{};
  fs::path m_root;
  std::string m_persistent, m_cache, m_package;
  std::vector<sandtray_module*> m_modules;
  std::mutex m_log_lock;
  // Each line is kept as the type name, a colon and the message, so a fragment may match either
  // part.
  std::vector<std::string> m_logs;
  int m_log_token = 0;
};

TEST_F(HostApiTest, DefaultsAreEmptyAndTheRealClock) {
  sandtray_settings defaults;
  // Fills the struct with a non-zero pattern first, so a field that the defaults function failed
  // to write would not pass as null or zero by luck.
  std::memset(&defaults, 0x5a, sizeof defaults);
  sandtray_settings_default(&defaults);
  EXPECT_EQ(defaults.persistent_data_path, nullptr);
  EXPECT_EQ(defaults.temporary_cache_path, nullptr);
  EXPECT_EQ(defaults.package_path, nullptr);
  EXPECT_EQ(defaults.settings_json, nullptr);
  EXPECT_EQ(defaults.platform, nullptr);
  EXPECT_EQ(defaults.version, nullptr);
  EXPECT_EQ(defaults.clock_step, 0.0);
}

TEST_F(HostApiTest, ACreatedModuleLoadsAScenePassesCallsAndMessagesAndCanBeMadeAgain) {
  settings.platform = "IPhonePlayer";
  settings.version = "2.0.0";
  settings.settings_json = R"({"later": {"subsystem": true}})";
  std::string error;
  sandtray_module* module = Create(&error);
  ASSERT_NE(module, nullptr) << error;
  EXPECT_EQ(error, "");
  EXPECT_TRUE(fs::is_directory(m_persistent));
  EXPECT_TRUE(fs::is_directory(m_cache));
  EXPECT_EQ(Application::platform(), RuntimePlatform::IPhonePlayer);
  EXPECT_EQ(Application::version(), "2.0.0");
  EXPECT_EQ(Engine::Current().settings().settings_json, settings.settings_json);

  Heard heard;
  ASSERT_EQ(sandtray_set_message_callback(module, &Record, &heard), SANDTRAY_OK);
  ASSERT_EQ(sandtray_load_scene(module, "Probe"), SANDTRAY_OK);
  ASSERT_EQ(sandtray_call(module, "Probe", "Echo", "hello"), SANDTRAY_OK);
  // A null argument is accepted and arrives as empty text, hence the answer "echo:@1".
  ASSERT_EQ(sandtray_call(module, "Probe", "Echo", nullptr), SANDTRAY_OK);
  EXPECT_TRUE(heard.texts.empty()) << "calls wait for the next frame";
  // Both queued calls are handled in this one frame, in the order they were made.
  EXPECT_EQ(sandtray_run_frame(module), 1);
  EXPECT_THAT(heard.texts, ElementsAre("echo:hello@1", "echo:@1"));

  EXPECT_EQ(sandtray_load_scene(module, "Missing"), SANDTRAY_ERROR_FAILED);
  EXPECT_TRUE(Logged("Missing"));
  EXPECT_NE(GameObject::Find("Probe"), nullptr) << "a failed load leaves the scene as it was";

  Destroy(module);
  EXPECT_EQ(Engine::TryCurrent(), nullptr);
  ASSERT_NE(Create(&error), nullptr) << "after destroy a new module may be made: " << error;
}

TEST_F(HostApiTest, ASecondModuleIsRefusedWithAMessageAndTheFirstRunsOn) {
  sandtray_module* first = Create();
  ASSERT_NE(first, nullptr);
  std::string error;
  EXPECT_EQ(Create(&error), nullptr);
  EXPECT_THAT(error, HasSubstr("already running"));
  ASSERT_EQ(sandtray_load_scene(first, "Probe"), SANDTRAY_OK);
  EXPECT_EQ(sandtray_run_frame(first), 1);
}

// The engine is started directly, without a module, to show that the refusal depends on the engine
// of the process and not just on other modules.
TEST_F(HostApiTest, AModuleIsRefusedWhileAnEngineRunsInTheProcess) {
  EngineSettings other;
  Engine::Start(std::move(other));
  std::string error;
  EXPECT_EQ(Create(&error), nullptr);
  Engine::Stop();
  EXPECT_THAT(error, HasSubstr("engine is already running"));
}

TEST_F(HostApiTest, BadSettingsAreRefusedNamingWhatIsWrongAndLeaveNothingRunning) {
  // A data directory that cannot be made: its parent is a file.
  testing::WriteFile(m_root / "blocker", "a file");
  // Kept outside the cases because one of them stores a pointer into it.
  const std::string blocked = (m_root / "blocker" / "persistent").string();
  struct Case {
    const char* name;
    // Applied to a copy of the good settings, so each case has exactly one thing wrong.
    std::function<void(sandtray_settings&)> change;
    const char* fragment;
  };
  const Case cases[] = {
      {"json syntax", [](sandtray_settings& s) { s.settings_json = "{\"a\": "; }, "settings_json is not valid JSON"},
      {"json not an object", [](sandtray_settings& s) { s.settings_json = "[1, 2]"; }, "must be a JSON object"},
      {"no persistent path", [](sandtray_settings& s) { s.persistent_data_path = nullptr; },
       "persistent_data_path is not set"},
      {"empty cache path", [](sandtray_settings& s) { s.temporary_cache_path = ""; }, "temporary_cache_path is not set"},
      {"no package", [](sandtray_settings& s) { s.package_path = "/nonexistent/sandtray/package"; },
       "package_path '/nonexistent/sandtray/package' is not a directory"},
      {"unknown platform", [](sandtray_settings& s) { s.platform = "Amiga"; }, "platform 'Amiga' is unknown"},
      {"negative clock", [](sandtray_settings& s) { s.clock_step = -0.1; }, "clock_step"},
      {"data directory cannot be made", [&](sandtray_settings& s) { s.persistent_data_path = blocked.c_str(); },
       "cannot create persistent_data_path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sandtray_settings bad = settings;
    c.change(bad);
    char error[512] = "untouched";
    sandtray_module* module = sandtray_create(&bad, error, sizeof error);
    // Should a case be accepted against expectation, TearDown still destroys the module.
    if (module) m_modules.push_back(module);
    EXPECT_EQ(module, nullptr);
    EXPECT_THAT(error, HasSubstr(c.fragment));
    // An engine left running would make the next case fail with "already running" and hide the
    // message it is meant to check.
    EXPECT_EQ(Engine::TryCurrent(), nullptr);
  }
  EXPECT_NE(Create(), nullptr) << "the refusals left nothing behind";
}

TEST_F(HostApiTest, TheErrorIsCutToTheBufferAndNullSettingsAreRefused) {
  settings.settings_json = "not json";
  char small[8];
  // Leaves the buffer without a terminator, so strlen below relies on the interface writing one.
  // Of the 8 bytes, 7 hold text and the last ends it, which cuts "settings_json" to "setting".
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(sandtray_create(&settings, small, sizeof small), nullptr);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  EXPECT_EQ(std::string(small), std::string("settings_json").substr(0, 7));
  // A caller that wants no message may pass a null buffer of size 0; the refusal must still work.
  EXPECT_EQ(sandtray_create(&settings, nullptr, 0), nullptr);

  char error[256];
  EXPECT_EQ(sandtray_create(nullptr, error, sizeof error), nullptr);
  EXPECT_THAT(error, HasSubstr("settings are NULL"));
}

TEST_F(HostApiTest, RunFrameReturnsZeroFromTheFrameTheApplicationQuitsAndRunsNothingAfter) {
  sandtray_module* module = Create();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(sandtray_load_scene(module, "Probe"), SANDTRAY_OK);
  EXPECT_EQ(sandtray_run_frame(module), 1);
  // Only queued here, so it takes effect in the second frame. That frame is counted but returns 0,
  // and the third call returns 0 with the count still at 2.
  sandtray_call(module, "Probe", "Quit", "");
  EXPECT_EQ(sandtray_run_frame(module), 0);
  EXPECT_EQ(Time::frameCount(), 2);
  EXPECT_EQ(sandtray_run_frame(module), 0);
  EXPECT_EQ(Time::frameCount(), 2) << "no frame runs after the quit";
}

TEST_F(HostApiTest, BadArgumentsAreRefusedWithoutCrashing) {
  EXPECT_EQ(sandtray_set_message_callback(nullptr, &Record, nullptr), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_call(nullptr, "Probe", "Echo", ""), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_set_reachability(nullptr, 1), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_set_pause(nullptr, 1), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_set_focus(nullptr, 1), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_load_scene(nullptr, "Probe"), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_run_frame(nullptr), -1);
  // Destroying null is harmless and reports success, as with free, unlike the other functions
  // above.
  EXPECT_EQ(sandtray_destroy(nullptr), SANDTRAY_OK);

  sandtray_module* module = Create();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(sandtray_call(module, nullptr, "Echo", ""), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_call(module, "Probe", "", ""), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_load_scene(module, nullptr), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_set_reachability(module, 3), SANDTRAY_ERROR_ARGUMENT);
  EXPECT_EQ(sandtray_set_reachability(module, -1), SANDTRAY_ERROR_ARGUMENT);
  // The two refused values must have left the setting as it was.
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  EXPECT_EQ(sandtray_set_reachability(module, SANDTRAY_REACHABILITY_CARRIER), SANDTRAY_OK);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaCarrierDataNetwork);
}

TEST_F(HostApiTest, PauseAndFocusReachTheScene) {
  sandtray_module* module = Create();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(sandtray_load_scene(module, "Probe"), SANDTRAY_OK);
  EXPECT_EQ(sandtray_set_pause(module, 1), SANDTRAY_OK);
  EXPECT_EQ(sandtray_set_focus(module, 0), SANDTRAY_OK);
  EXPECT_EQ(sandtray_set_pause(module, 0), SANDTRAY_OK);
  // No frame has been run, so the scene must have been told during the calls themselves.
  EXPECT_THAT(ApiProbe::pauses, ElementsAre("paused", "unfocused", "resumed"));
  EXPECT_FALSE(Application::isPaused());
  EXPECT_FALSE(Application::isFocused());
}

TEST_F(HostApiTest, OffTheModulesThreadCallsAreQueuedAndFrameWorkIsRefused) {
  sandtray_module* module = Create();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(sandtray_load_scene(module, "Probe"), SANDTRAY_OK);
  Heard heard;
  // The value -9 is none of the expected results, so a call that was not made would show.
  int call = -9, frame = -9, destroy = -9, pause = -9, load = -9;
  std::thread other([&] {
    // Installing the callback and queueing a call are allowed from another thread; the frame,
    // destroy, pause and scene calls after them are not.
    sandtray_set_message_callback(module, &Record, &heard);
    call = sandtray_call(module, "Probe", "Echo", "from afar");
    frame = sandtray_run_frame(module);
    destroy = sandtray_destroy(module);
    pause = sandtray_set_pause(module, 1);
    load = sandtray_load_scene(module, "Probe");
  });
  // The results are plain variables, so they may be read only after the thread has been joined.
  other.join();
  EXPECT_EQ(call, SANDTRAY_OK);
  EXPECT_EQ(frame, -1);
  EXPECT_EQ(destroy, SANDTRAY_ERROR_THREAD);
  EXPECT_EQ(pause, SANDTRAY_ERROR_THREAD);
  EXPECT_EQ(load, SANDTRAY_ERROR_THREAD);
  EXPECT_TRUE(Logged("sandtray_destroy refused: called off the module's thread"));

  EXPECT_EQ(sandtray_run_frame(module), 1) << "the module survived the refused destroy";
  EXPECT_THAT(heard.texts, ElementsAre("echo:from afar@1"));
  // The call came from another thread but was carried out on the one that runs the frames.
  EXPECT_EQ(ApiProbe::echo_thread, std::this_thread::get_id());
}

TEST_F(HostApiTest, FramesScenesAndDestroyAreRefusedFromInsideACallback) {
  sandtray_module* module = Create();
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(sandtray_load_scene(module, "Probe"), SANDTRAY_OK);
  Heard heard;
  heard.module = module;
  sandtray_set_message_callback(module, &ReenterFromCallback, &heard);
  sandtray_call(module, "Probe", "Echo", "outer");
  EXPECT_EQ(sandtray_run_frame(module), 1);
  EXPECT_EQ(heard.nested_frame, -1);
  EXPECT_EQ(heard.nested_destroy, SANDTRAY_ERROR_REENTRANT);
  EXPECT_EQ(heard.nested_call, SANDTRAY_OK);

  // Replaces the re-entering callback before the nested Echo is answered. That call was queued
  // during frame 1 and so runs in frame 2, which gives "echo:nested@2".
  sandtray_set_message_callback(module, &Record, &heard);
  EXPECT_EQ(sandtray_run_frame(module), 1);
  EXPECT_THAT(heard.texts, ElementsAre("echo:outer@1", "echo:nested@2"));
}

}  // namespace
}  // namespace sandtray
