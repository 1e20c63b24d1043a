#include "platform/input/InputTimeline.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/runtime/Time.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr const char* kTwoKeys = R"({"events": [
  {"time": 0, "type": "key", "key": "A", "down": true},
  {"time": 0.5, "type": "key", "key": "A", "down": false}]})";

class InputTimelineTest : public testing::EngineTest {
 protected:
  // What went down or up in the frame just run, e.g. "W+ M0- T0:Began J(0,1)".
  static std::string FrameChanges() {
    std::string out;
    auto add = [&](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
    for (KeyCode key : {KeyCode::W, KeyCode::A, KeyCode::S, KeyCode::Space}) {
      if (Input::GetKeyDown(key)) add(std::string(Input::KeyCodeName(key)) + "+");
      if (Input::GetKeyUp(key)) add(std::string(Input::KeyCodeName(key)) + "-");
    }
    for (int b = 0; b < Input::kMouseButtons; ++b) {
      if (Input::GetMouseButtonDown(b)) add("M" + std::to_string(b) + "+");
      if (Input::GetMouseButtonUp(b)) add("M" + std::to_string(b) + "-");
    }
    for (const Touch& t : Input::touches())
      if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Ended || t.phase == TouchPhase::Moved)
        add("T" + std::to_string(t.fingerId) + (t.phase == TouchPhase::Began ? ":Began" :
                                                t.phase == TouchPhase::Moved ? ":Moved" : ":Ended"));
    if (Input::mouseScrollDelta() != glm::vec2(0.0f)) add("scroll");
    return out;
  }

  // Runs `frames` frames and returns the frames (1-based, counted from the first one run here)
  // in which something changed, with what changed.
  std::vector<std::string> Record(int frames) {
    std::vector<std::string> seen;
    for (int i = 1; i <= frames; ++i) {
      RunFrame();
      std::string changes = FrameChanges();
      if (!changes.empty()) seen.push_back(std::to_string(i) + ": " + changes);
    }
    return seen;
  }
};

TEST_F(InputTimelineTest, InvalidTimelinesAreRefusedNamingThePlaceAndLoadNothing) {
  struct Case {
    const char* text;
    const char* fragment;
  };
  const Case cases[] = {
      {"{\"events\": [\n  {\"time\": 0, \"type\": \"key\",\n   \"key\": \"W\" \"down\": true}]}",
       "line 3, column 15: not valid JSON"},
      {"", "line 1, column 1: not valid JSON"},
      {"[1]", "the top level must be an object"},
      {"{}", "member 'events' is missing"},
      {R"({"events": {}})", "member 'events' must be an array, found an object"},
      {R"({"events": [], "speed": 2})", "unknown top-level member 'speed'"},
      {R"({"events": [3]})", "events[0]: must be an object, found a number"},
      {R"({"events": [{"time": 0, "type": "key", "key": "W", "down": true}, {"time": 1, "type": "tuch"}]})",
       "events[1]: unknown type 'tuch'"},
      {R"({"events": [{"type": "mouseMove", "x": 1, "y": 2}]})", "events[0]: member 'time' is missing"},
      {R"({"events": [{"time": "0", "type": "mouseMove", "x": 1, "y": 2}]})",
       "events[0]: member 'time' must be a number, found a text"},
      {R"({"events": [{"time": -1, "type": "mouseMove", "x": 1, "y": 2}]})", "events[0]: member 'time' must be 0 or more"},
      {R"({"events": [{"time": 0}]})", "events[0]: member 'type' is missing"},
      {R"({"events": [{"time": 0.5, "type": "mouseMove", "x": 1, "y": 2},
                      {"time": 0.4, "type": "mouseMove", "x": 1, "y": 2}]})",
       "events[1]: time 0.4 is before the time of the event before it (0.5)"},
      {R"({"events": [{"time": 0, "type": "touch", "phase": "began", "x": 1, "y": 2}]})",
       "events[0]: member 'finger' is missing"},
      {R"({"events": [{"time": 0, "type": "touch", "finger": 1.5, "phase": "began", "x": 1, "y": 2}]})",
       "events[0]: member 'finger' must be a whole number 0 or more"},
      {R"({"events": [{"time": 0, "type": "touch", "finger": 0, "phase": "start", "x": 1, "y": 2}]})",
       "events[0]: member 'phase' is 'start', not a touch phase"},
      {R"({"events": [{"time": 0, "type": "touch", "finger": 0, "phase": "began", "x": 1}]})",
       "events[0]: member 'y' is missing"},
      {R"({"events": [{"time": 0, "type": "mouseMove", "x": 1e39, "y": 2}]})", "events[0]: member 'x' is out of range"},
      {R"({"events": [{"time": 0, "type": "click", "x": 1, "y": 2, "buton": 1}]})",
       "events[0]: unknown member 'buton' for type 'click'"},
      {R"({"events": [{"time": 0, "type": "mouseButton", "button": 3, "down": true}]})",
       "events[0]: member 'button' must be 0 (left), 1 (right) or 2 (middle)"},
      {R"({"events": [{"time": 0, "type": "mouseButton", "down": 1}]})",
       "events[0]: member 'down' must be true or false, found a number"},
      {R"({"events": [{"time": 0, "type": "key", "key": "Foo", "down": true}]})",
       "events[0]: member 'key' is 'Foo', not a key name"},
      {R"({"events": [{"time": 0, "type": "key", "key": 5, "down": true}]})",
       "events[0]: member 'key' is 5, not a known key code"},
      {R"({"events": [{"time": 0, "type": "scroll", "dy": 1}]})", "events[0]: member 'dx' is missing"},
      {R"({"events": [{"time": 0, "type": "joystick", "x": 0, "y": 1.5}]})",
       "events[0]: member 'y' must be between -1 and 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    InputTimeline timeline;
    std::string error;
    ASSERT_TRUE(timeline.Parse(kTwoKeys, error)) << error;
    error.clear();
    EXPECT_FALSE(timeline.Parse(c.text, error));
    EXPECT_THAT(error, HasSubstr(c.fragment));
    ASSERT_EQ(timeline.events().size(), 2u) << "a failed load keeps what was loaded";
    EXPECT_EQ(timeline.events()[1].time, 0.5);
  }
}

TEST_F(InputTimelineTest, EveryEventTypeIsReadWithItsMembers) {
  InputTimeline timeline;
  std::string error;
  ASSERT_TRUE(timeline.Parse(R"({"events": [
    {"time": 0, "type": "touch", "finger": 2, "phase": "cancelled", "x": 100, "y": 200},
    {"time": 0, "type": "mouseMove", "x": 5, "y": 6},
    {"time": 0.25, "type": "mouseButton", "down": false},
    {"time": 0.25, "type": "click", "x": 7, "y": 8, "button": 2},
    {"time": 1, "type": "key", "key": "uparrow", "down": true},
    {"time": 1, "type": "key", "key": 119, "down": false},
    {"time": 1.2, "type": "scroll", "dx": 0, "dy": -1},
    {"time": 2, "type": "joystick", "x": -0.5, "y": 1}]})",
                             error))
      << error;
  using T = InputTimeline::EventType;
  const auto& e = timeline.events();
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0].type, T::Touch);
  EXPECT_EQ(e[0].finger, 2);
  EXPECT_EQ(e[0].phase, TouchPhase::Canceled);
  EXPECT_EQ(e[0].value, glm::vec2(100, 200));
  EXPECT_EQ(e[1].type, T::MouseMove);
  EXPECT_EQ(e[2].type, T::MouseButton);
  EXPECT_EQ(e[2].button, 0) << "the default button is the left one";
  EXPECT_FALSE(e[2].down);
  EXPECT_EQ(e[3].type, T::Click);
  EXPECT_EQ(e[3].button, 2);
  EXPECT_EQ(e[3].value, glm::vec2(7, 8));
  EXPECT_EQ(e[4].key, KeyCode::UpArrow);
  EXPECT_TRUE(e[4].down);
  EXPECT_EQ(e[5].key, KeyCode::W);
  EXPECT_EQ(e[6].value, glm::vec2(0, -1));
  EXPECT_EQ(e[7].type, T::Joystick);
  EXPECT_EQ(e[7].value, glm::vec2(-0.5f, 1));
  EXPECT_EQ(timeline.duration(), 2.0);
}

TEST_F(InputTimelineTest, LoadNamesTheFileInItsErrors) {
  InputTimeline timeline;
  std::string error;
  const auto missing = m_root / "missing.json";
  EXPECT_FALSE(timeline.Load(missing, error));
  EXPECT_THAT(error, StartsWith("input timeline '" + missing.string() + "': cannot be read"));

  const auto bad = m_root / "bad.json";
  testing::WriteFile(bad, "{\"events\": [\n  {\"time\": 0, \"type\": \"tuch\"}\n]}");
  EXPECT_FALSE(timeline.Load(bad, error));
  EXPECT_EQ(error, "input timeline '" + bad.string() +
                       "': events[0]: unknown type 'tuch' (expected touch, mouseMove, mouseButton, click, scroll, key "
                       "or joystick)");
  EXPECT_TRUE(timeline.events().empty());

  const auto good = m_root / "good.json";
  testing::WriteFile(good, kTwoKeys);
  ASSERT_TRUE(timeline.Load(good, error)) << error;
  EXPECT_EQ(timeline.events().size(), 2u);
}

TEST_F(InputTimelineTest, EventsAreFedInTheFramesTheirTimesFallIn) {
  // Frames are 1/30 s: frame n ends n/30 s after Play.
  InputTimeline timeline;
  std::string error;
  ASSERT_TRUE(timeline.Parse(R"({"events": [
    {"time": 0, "type": "key", "key": "W", "down": true},
    {"time": 0.05, "type": "key", "key": "W", "down": false},
    {"time": 0.1, "type": "touch", "finger": 0, "phase": "began", "x": 10, "y": 10},
    {"time": 0.1, "type": "key", "key": "Space", "down": true},
    {"time": 0.2, "type": "touch", "finger": 0, "phase": "moved", "x": 12, "y": 10},
    {"time": 0.2, "type": "key", "key": "Space", "down": false},
    {"time": 0.3, "type": "click", "x": 40, "y": 50},
    {"time": 0.3, "type": "key", "key": "S", "down": true},
    {"time": 0.3, "type": "touch", "finger": 0, "phase": "ended", "x": 12, "y": 10},
    {"time": 0.31, "type": "scroll", "dx": 0, "dy": 1}]})",
                             error))
      << error;
  const std::vector<std::string> expected = {
      "1: W+",          "2: W-",  "3: Space+ T0:Began", "6: Space- T0:Moved",
      "9: S+ M0+ T0:Ended", "10: M0- scroll",
  };
  for (int before : {0, 7}) {
    SCOPED_TRACE("played after " + std::to_string(before) + " frames");
    RunFrames(before);
    timeline.Play();
    EXPECT_TRUE(timeline.playing());
    EXPECT_EQ(Record(12), expected);
    EXPECT_EQ(Input::mousePosition(), glm::vec2(40, 50)) << "a click moves the mouse";
    EXPECT_FALSE(timeline.playing()) << "every event was fed";
    EXPECT_EQ(timeline.replayed(), 10u);
    Input::FeedKey(KeyCode::S, false);
    RunFrame();
  }
}

TEST_F(InputTimelineTest, ClicksAtOneTimePressAndReleaseInTurn) {
  InputTimeline timeline;
  std::string error;
  ASSERT_TRUE(timeline.Parse(R"({"events": [
    {"time": 0, "type": "click", "x": 1, "y": 1},
    {"time": 0, "type": "click", "x": 2, "y": 2},
    {"time": 0, "type": "mouseButton", "button": 1, "down": true},
    {"time": 0.04, "type": "mouseButton", "button": 1, "down": false}]})",
                             error))
      << error;
  timeline.Play();
  // File order is kept: the second click's press waits for the first one's release, and the
  // right button's press, after it in the file, waits with it.
  EXPECT_EQ(Record(6), (std::vector<std::string>{"1: M0+", "2: M0-", "3: M0+ M1+", "4: M0- M1-"}));
  EXPECT_FALSE(Input::GetMouseButton(0));
  EXPECT_EQ(timeline.replayed(), 4u);
}

TEST_F(InputTimelineTest, AJoystickEventSetsTheAxesInItsFrame) {
  InputTimeline timeline;
  std::string error;
  ASSERT_TRUE(timeline.Parse(R"({"events": [
    {"time": 0.1, "type": "joystick", "x": 0.5, "y": -1},
    {"time": 0.2, "type": "joystick", "x": 0, "y": 0}]})",
                             error))
      << error;
  timeline.Play();
  std::vector<float> horizontal;
  for (int i = 0; i < 7; ++i) {
    RunFrame();
    horizontal.push_back(Input::GetAxis("Horizontal"));
  }
  EXPECT_EQ(horizontal, (std::vector<float>{0, 0, 0.5f, 0.5f, 0.5f, 0, 0}));
}

TEST_F(InputTimelineTest, StoppingMidClickReleasesTheButtonAndTheReplayEndsWithTheEngineRun) {
  InputTimeline timeline;
  std::string error;
  ASSERT_TRUE(timeline.Parse(R"({"events": [
    {"time": 0, "type": "click", "x": 1, "y": 1},
    {"time": 5, "type": "key", "key": "W", "down": true}]})",
                             error))
      << error;
  timeline.Play();
  RunFrame();
  ASSERT_TRUE(Input::GetMouseButtonDown(0));
  timeline.Stop();
  EXPECT_FALSE(timeline.playing());
  RunFrame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0)) << "the click's release is fed on Stop";
  RunFrames(200);
  EXPECT_FALSE(Input::GetKey(KeyCode::W)) << "nothing is fed after Stop";
  EXPECT_EQ(timeline.replayed(), 1u);

  timeline.Play();
  RunFrame();
  ASSERT_TRUE(Input::GetMouseButtonDown(0));
  Engine::Stop();
  EXPECT_FALSE(timeline.playing());
  EngineSettings settings;
  settings.clock = std::make_unique<SimulatedClock>(1.0 / 30.0);
  Engine::Start(std::move(settings));
  std::vector<std::string> changes = Record(3);
  timeline.Stop();
  const std::vector<std::string> after_stop = Record(2);
  changes.insert(changes.end(), after_stop.begin(), after_stop.end());
  EXPECT_THAT(changes, ::testing::IsEmpty()) << "a replay does not carry over into the next engine run";
  EXPECT_FALSE(timeline.playing());
  EXPECT_FALSE(Logged(LogType::Error, "refused"));
}

}  // namespace
}  // namespace sandtray
