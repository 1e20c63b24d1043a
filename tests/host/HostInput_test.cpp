// The C interface's input feeding: what the host feeds reaches the scene at the next frame.
#include "sandtray/sandtray.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/host/HostMessage.h"
#include "platform/input/Input.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// Tells the host what input a host call delivered at the start of a frame sees.
class InputProbe : public Behaviour {
  SANDTRAY_TYPE(InputProbe, Behaviour)

 public:
  // The text argument is ignored. The answer goes out through the HostMessage on the same object,
  // so the scene must give that object both components, as the one written in SetUp does.
  void Read(std::string) {
    // GetKeyDown holds just for the frame in which the key goes down, so the answer shows which
    // frame's input the call saw. GetKey would answer yes for as long as the key is held.
    GetComponent<HostMessage>()->SendToHost(std::string("W down: ") + (Input::GetKeyDown(KeyCode::W) ? "yes" : "no"));
  }
};

// The string is the method name that sandtray_call uses in the last test, so both must change
// together.
SANDTRAY_REGISTER(InputProbe) { t.Message("Read", &InputProbe::Read); }

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// `user` must be the vector given to sandtray_set_message_callback. The text is copied into a
// string, so nothing here keeps the pointer after the callback returns.
void Record(void* user, const char* text) { static_cast<std::vector<std::string>*>(user)->emplace_back(text); }

// Gives each test its own module, with a package holding one scene. Log lines may come from any
// thread, so m_logs is touched only under m_log_lock.
class HostInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The probe's type is registered before any scene is loaded, because the scene file names it
    // by its type.
    RegisterTypes<InputProbe>();
    // The process id keeps test processes that run side by side out of each other's directories.
    // What an earlier process with the same id left is removed first.
    m_root = fs::temp_directory_path() / ("sandtray-host-input-" + std::to_string(getpid()));
    fs::remove_all(m_root);
    testing::WriteFile(m_root / "package" / "Scenes" / "Probe.scene.json",
                       R"({"objects": [{"name": "Probe", "components": [{"type": "HostMessage"}, {"type": "InputProbe"}]}]})");
    // The settings hold plain pointers, so the path strings are members that outlive SetUp, not
    // temporaries.
    m_persistent = (m_root / "persistent").string();
    m_cache = (m_root / "cache").string();
    m_package = (m_root / "package").string();
    sandtray_settings settings;
    sandtray_settings_default(&settings);
    settings.persistent_data_path = m_persistent.c_str();
    settings.temporary_cache_path = m_cache.c_str();
    settings.package_path = m_package.c_str();
    settings.clock_step = 1.0 / 30.0;
    Debug::SetConsoleOutput(std::getenv("SANDTRAY_TEST_LOG") != nullptr);
    // Installed before the module is created, so that lines logged during creation are kept too.
    m_log_token = Debug::AddThreadedLogCallback([this](const std::string& message, const std::string&, LogType) {
      std::lock_guard guard(m_log_lock);
      m_logs.push_back(message);
    });
    char error[256];
    m_module = sandtray_create(&settings, error, sizeof error);
    ASSERT_NE(m_module, nullptr) << error;
  }

  void TearDown() override {
    // The module goes first, while the log callback can still take its last lines. The callback
    // captures this fixture, so it must be removed before the fixture ends.
    sandtray_destroy(m_module);
    Debug::RemoveLogCallback(m_log_token);
    Debug::SetConsoleOutput(true);
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  // Matches any part of a line logged so far and does not wait for more, so a caller must know
  // that the line has already been written.
  bool Logged(const std::string& fragment) {
    std::lock_guard guard(m_log_lock);
    for (auto& line : m_logs)
      if (line.find(fragment) != std::string::npos) return true;
    return false;
  }

  sandtray_module* m_module = nullptr;
  fs::path m_root;
  std::string m_persistent, m_cache, m_package;
  std::mutex m_log_lock;
  std::vector<std::string> m_logs;
  int m_log_token = 0;
};

TEST_F(HostInputTest, FeedsTakeEffectAtTheNextFrame) {
  // All six feeds come before the first frame. The two checks after them show that accepting a
  // feed does not yet change what Input reports.
  EXPECT_EQ(sandtray_feed_touch(m_module, 3, SANDTRAY_TOUCH_BEGAN, 10.5, 20), SANDTRAY_OK);
  EXPECT_EQ(sandtray_feed_mouse_move(m_module, 40, 50), SANDTRAY_OK);
  EXPECT_EQ(sandtray_feed_mouse_button(m_module, SANDTRAY_MOUSE_RIGHT, 1), SANDTRAY_OK);
  EXPECT_EQ(sandtray_feed_scroll(m_module, 0, -2), SANDTRAY_OK);
  EXPECT_EQ(sandtray_feed_key(m_module, 'a', 1), SANDTRAY_OK);
  EXPECT_EQ(sandtray_feed_key(m_module, 273, 1), SANDTRAY_OK);
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::GetKey(KeyCode::A));

  ASSERT_EQ(sandtray_run_frame(m_module), 1);
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
  // 10.5 has an exact float value, so the position can be compared without a tolerance.
  EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(10.5f, 20));
  EXPECT_EQ(Input::mousePosition(), glm::vec2(40, 50));
  EXPECT_TRUE(Input::GetMouseButtonDown(1));
  EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, -2));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::A));
  // W is not fed in this test, so the axis value of 1 comes from the key fed as 273.
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), 1.0f);

  EXPECT_EQ(sandtray_feed_touch(m_module, 3, SANDTRAY_TOUCH_ENDED, 12.5, 20), SANDTRAY_OK);
  EXPECT_EQ(sandtray_feed_key(m_module, 'a', 0), SANDTRAY_OK);
  ASSERT_EQ(sandtray_run_frame(m_module), 1);
  // A touch that ends is still listed in the frame that reports its end, so index 0 stays valid
  // here.
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  // The movement since the last frame: 12.5 - 10.5 = 2 across, and 20 - 20 = 0 in y.
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(2, 0));
  EXPECT_TRUE(Input::GetKeyUp(KeyCode::A));
}

TEST_F(HostInputTest, BadArgumentsAreRefusedNamingTheValue) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // A null fragment marks a call with no module: just its return value is checked, not the log.
  struct Case {
    const char* fragment;
    std::function<int()> feed;
  };
  // A lambda cannot capture a member by name, so the pointer is copied to a local that the cases
  // capture by value.
  sandtray_module* m = m_module;
  const Case cases[] = {
      {nullptr, [] { return sandtray_feed_touch(nullptr, 0, SANDTRAY_TOUCH_BEGAN, 0, 0); }},
      {nullptr, [] { return sandtray_feed_mouse_move(nullptr, 0, 0); }},
      {nullptr, [] { return sandtray_feed_mouse_button(nullptr, 0, 1); }},
      {nullptr, [] { return sandtray_feed_scroll(nullptr, 0, 0); }},
      {nullptr, [] { return sandtray_feed_key(nullptr, 'w', 1); }},
      {"sandtray_feed_touch refused: finger -2 is negative", [m] { return sandtray_feed_touch(m, -2, 0, 0, 0); }},
      {"sandtray_feed_touch refused: phase 5", [m] { return sandtray_feed_touch(m, 0, 5, 0, 0); }},
      {"sandtray_feed_touch refused: y nan", [m, nan] { return sandtray_feed_touch(m, 0, 0, 0, nan); }},
      {"sandtray_feed_mouse_move refused: x 1e+300", [m] { return sandtray_feed_mouse_move(m, 1e300, 0); }},
      {"sandtray_feed_mouse_button refused: button 3", [m] { return sandtray_feed_mouse_button(m, 3, 1); }},
      {"sandtray_feed_scroll refused: dx -inf",
       [m] { return sandtray_feed_scroll(m, -std::numeric_limits<double>::infinity(), 0); }},
      {"sandtray_feed_key refused: key code 65", [m] { return sandtray_feed_key(m, 'A', 1); }},
  };
  for (const Case& c : cases) {
    // Names the failing row in the test output. A null fragment cannot be printed as text, so it
    // gets a label.
    SCOPED_TRACE(c.fragment ? c.fragment : "NULL module");
    EXPECT_EQ(c.feed(), SANDTRAY_ERROR_ARGUMENT);
    if (c.fragment) {
      // No frame has run since the call, so the refusal must be in the log by the time the call
      // returns.
      EXPECT_TRUE(Logged(c.fragment));
    }
  }
  // One frame after all the refusals shows that none of them left a touch, a key or a mouse move
  // behind.
  ASSERT_EQ(sandtray_run_frame(m_module), 1);
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::anyKey());
  EXPECT_EQ(Input::mousePosition(), glm::vec2(0, 0));
}

TEST_F(HostInputTest, AnyThreadMayFeedAsSoonAsTheModuleExists) {
  // No Input call was made on the module's thread yet: creating the module installed input.
  int result = -1;
  // Joining before the frame runs puts all three feeds ahead of it, and lets `result` be read
  // without a lock.
  std::thread([&] {
    result = sandtray_feed_key(m_module, 'd', 1);
    sandtray_feed_touch(m_module, 0, SANDTRAY_TOUCH_BEGAN, 1, 1);
    sandtray_feed_touch(m_module, 0, SANDTRAY_TOUCH_ENDED, 1, 1);
  }).join();
  EXPECT_EQ(result, SANDTRAY_OK);
  ASSERT_EQ(sandtray_run_frame(m_module), 1);
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::D));
  // The touch began and ended before this frame, yet it is reported as begun first. A quick tap is
  // spread over two frames so that the scene does not miss it.
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  ASSERT_EQ(sandtray_run_frame(m_module), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended) << "the end fed in the same frame shows in the next";
}

TEST_F(HostInputTest, AHostCallReadsTheInputOfTheFrameItIsDeliveredIn) {
  std::vector<std::string> heard;
  sandtray_set_message_callback(m_module, &Record, &heard);
  ASSERT_EQ(sandtray_load_scene(m_module, "Probe"), SANDTRAY_OK);
  // The key is never released, so it is still held in the second frame. The second answer is "no"
  // because the press itself is one frame old.
  sandtray_feed_key(m_module, 'w', 1);
  sandtray_call(m_module, "Probe", "Read", nullptr);
  // The key and the call wait for the same frame. The answer "yes" needs the frame to apply its
  // input before it delivers host calls.
  ASSERT_EQ(sandtray_run_frame(m_module), 1);
  sandtray_call(m_module, "Probe", "Read", nullptr);
  ASSERT_EQ(sandtray_run_frame(m_module), 1);
  EXPECT_THAT(heard, ElementsAre("W down: yes", "W down: no"));
}

}  // namespace
}  // namespace sandtray
