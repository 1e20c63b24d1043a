#include "platform/input/Input.h"

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/Engine.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::HasSubstr;

const char* PhaseName(TouchPhase phase) {
  switch (phase) {
    case TouchPhase::Began: return "Began";
    case TouchPhase::Moved: return "Moved";
    case TouchPhase::Stationary: return "Stationary";
    case TouchPhase::Ended: return "Ended";
    case TouchPhase::Canceled: return "Canceled";
  }
  return "?";
}

// "finger phase (x,y) d(dx,dy)" for every touch of the frame, in order, joined by "; ".
std::string DescribeTouches() {
  std::string text;
  for (const Touch& t : Input::touches())
    text += fmt::format("{}{} {} ({},{}) d({},{})", text.empty() ? "" : "; ", t.fingerId, PhaseName(t.phase),
                        t.position.x, t.position.y, t.deltaPosition.x, t.deltaPosition.y);
  return text;
}

struct TouchFeed {
  int finger;
  TouchPhase phase;
  float x, y;
};

class InputTest : public testing::EngineTest {};

TEST_F(InputTest, TouchPhasesAndDeltasFollowTheFedFrames) {
  using P = TouchPhase;
  struct Case {
    const char* name;
    std::vector<std::vector<TouchFeed>> feeds;  // per frame
    std::vector<std::string> expected;          // touches after each frame
  };
  const Case cases[] = {
      {"a tap stays stationary, ends, and is gone the frame after",
       {{{0, P::Began, 10, 20}}, {}, {{0, P::Ended, 10, 20}}, {}},
       {"0 Began (10,20) d(0,0)", "0 Stationary (10,20) d(0,0)", "0 Ended (10,20) d(0,0)", ""}},
      {"moves within a frame add up; a frame without feeds is stationary",
       {{{0, P::Began, 0, 0}}, {{0, P::Moved, 5, 0}}, {{0, P::Moved, 5, 3}, {0, P::Moved, 8, 4}}, {},
        {{0, P::Ended, 8, 10}}, {}},
       {"0 Began (0,0) d(0,0)", "0 Moved (5,0) d(5,0)", "0 Moved (8,4) d(3,4)", "0 Stationary (8,4) d(0,0)",
        "0 Ended (8,10) d(0,6)", ""}},
      {"moved or stationary fed at the same place reads stationary",
       {{{3, P::Began, 1, 1}}, {{3, P::Moved, 1, 1}}, {{3, P::Stationary, 1, 1}}, {{3, P::Stationary, 2, 1}}},
       {"3 Began (1,1) d(0,0)", "3 Stationary (1,1) d(0,0)", "3 Stationary (1,1) d(0,0)", "3 Moved (2,1) d(1,0)"}},
      {"began and ended fed in one frame show in two frames",
       {{{0, P::Began, 1, 1}, {0, P::Ended, 2, 2}}, {}, {}},
       {"0 Began (1,1) d(0,0)", "0 Ended (2,2) d(1,1)", ""}},
      {"a move fed right after began waits a frame",
       {{{0, P::Began, 1, 1}, {0, P::Moved, 4, 5}}, {}},
       {"0 Began (1,1) d(0,0)", "0 Moved (4,5) d(3,4)"}},
      {"a finger lifted and put down again in one frame",
       {{{0, P::Began, 1, 1}}, {{0, P::Ended, 1, 1}, {0, P::Began, 50, 50}}, {}},
       {"0 Began (1,1) d(0,0)", "0 Ended (1,1) d(0,0)", "0 Began (50,50) d(0,0)"}},
      {"fingers keep the order they began in",
       {{{1, P::Began, 1, 1}}, {{0, P::Began, 2, 2}}, {{1, P::Canceled, 1, 1}}, {}},
       {"1 Began (1,1) d(0,0)", "1 Stationary (1,1) d(0,0); 0 Began (2,2) d(0,0)",
        "1 Canceled (1,1) d(0,0); 0 Stationary (2,2) d(0,0)", "0 Stationary (2,2) d(0,0)"}},
      {"a feed waiting for a finger holds back the feeds made after it",
       {{{0, P::Began, 0, 0}, {0, P::Ended, 0, 0}, {1, P::Began, 9, 9}}, {}},
       {"0 Began (0,0) d(0,0)", "0 Ended (0,0) d(0,0); 1 Began (9,9) d(0,0)"}},
      {"moved for a finger that is not down begins a touch",
       {{{2, P::Moved, 7, 7}}, {{2, P::Moved, 8, 7}}},
       {"2 Began (7,7) d(0,0)", "2 Moved (8,7) d(1,0)"}},
      {"began for a finger that is down is a move",
       {{{0, P::Began, 1, 1}}, {{0, P::Began, 3, 1}}},
       {"0 Began (1,1) d(0,0)", "0 Moved (3,1) d(2,0)"}},
      {"an end for a finger that is not down is ignored",
       {{{4, P::Ended, 1, 1}}, {}},
       {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t frame = 0; frame < c.feeds.size(); ++frame) {
      for (const TouchFeed& feed : c.feeds[frame])
        ASSERT_TRUE(Input::FeedTouch(feed.finger, feed.phase, {feed.x, feed.y}));
      RunFrame();
      EXPECT_EQ(DescribeTouches(), c.expected[frame]) << "after frame " << frame + 1;
      EXPECT_EQ(Input::touchCount(), static_cast<int>(Input::touches().size()));
    }
    // Lift whatever is still down, so the next case starts with no touches.
    std::vector<int> down;
    for (const Touch& t : Input::touches()) down.push_back(t.fingerId);
    for (int finger : down) Input::FeedTouch(finger, TouchPhase::Canceled, {0, 0});
    RunFrames(3);
    ASSERT_EQ(Input::touchCount(), 0);
  }
  EXPECT_TRUE(Logged(LogType::Warning, "finger 2 moved without having begun"));
  EXPECT_TRUE(Logged(LogType::Warning, "finger 0 began while already down"));
  EXPECT_TRUE(Logged(LogType::Warning, "finger 4 ended but was not down"));
}

TEST_F(InputTest, TapsInARowCountWhenCloseInTimeAndPlace) {
  struct Case {
    const char* name;
    int frames_between;  // frames from the first touch's end to the second's began
    float second_x;
    int expected;
  };
  const Case cases[] = {
      {"soon and near", 5, 110, 2},
      {"at the time limit", 15, 100, 2},  // 15 frames = 0.5 s
      {"too late", 16, 100, 1},
      {"too far", 2, 130, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Input::FeedTouch(0, TouchPhase::Began, {100, 100});
    RunFrame();
    EXPECT_EQ(Input::GetTouch(0).tapCount, 1);
    Input::FeedTouch(0, TouchPhase::Ended, {100, 100});
    RunFrames(c.frames_between);
    Input::FeedTouch(0, TouchPhase::Began, {c.second_x, 100});
    RunFrame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).tapCount, c.expected);
    Input::FeedTouch(0, TouchPhase::Canceled, {0, 0});  // a canceled touch starts no row
    RunFrames(40);
  }
}

TEST_F(InputTest, GetTouchOutOfRangeNamesTheIndexAndTheCount) {
  Input::FeedTouch(0, TouchPhase::Began, {1, 1});
  RunFrame();
  EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
  try {
    Input::GetTouch(1);
    FAIL() << "no exception";
  } catch (const std::out_of_range& e) {
    EXPECT_THAT(e.what(), HasSubstr("index 1"));
    EXPECT_THAT(e.what(), HasSubstr("touchCount is 1"));
  }
  EXPECT_THROW(Input::GetTouch(-1), std::out_of_range);
}

// One press channel (a mouse button or a key) seen through its held/down/up queries.
struct Channel {
  const char* name;
  std::function<bool(bool)> feed;
  std::function<std::string()> state;  // "HDU" letters for held, down, up; '-' when not
};

std::string Letters(bool held, bool down, bool up) {
  return std::string(held ? "H" : "-") + (down ? "D" : "-") + (up ? "U" : "-");
}

TEST_F(InputTest, PressesAndReleasesHoldDownAndUpForExactlyOneFrame) {
  const Channel channels[] = {
      {"mouse button 1", [](bool down) { return Input::FeedMouseButton(1, down); },
       [] { return Letters(Input::GetMouseButton(1), Input::GetMouseButtonDown(1), Input::GetMouseButtonUp(1)); }},
      {"key W", [](bool down) { return Input::FeedKey(KeyCode::W, down); },
       [] { return Letters(Input::GetKey(KeyCode::W), Input::GetKeyDown(KeyCode::W), Input::GetKeyUp(KeyCode::W)); }},
  };
  struct Case {
    const char* name;
    std::vector<std::vector<bool>> feeds;  // per frame: presses (true) and releases (false)
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"press, hold, release", {{true}, {}, {false}, {}}, {"HD-", "H--", "--U", "---"}},
      {"press and release in one frame", {{true, false}, {}, {}}, {"HD-", "--U", "---"}},
      {"release and press again in one frame", {{true}, {false, true}, {}, {false}},
       {"HD-", "--U", "HD-", "--U"}},
      {"a second press while held is a repeat", {{true}, {true}, {false}}, {"HD-", "H--", "--U"}},
      {"a release of what is not held changes nothing", {{false}, {}}, {"---", "---"}},
  };
  for (const Channel& channel : channels) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(channel.name) + ": " + c.name);
      for (std::size_t frame = 0; frame < c.feeds.size(); ++frame) {
        for (bool down : c.feeds[frame]) ASSERT_TRUE(channel.feed(down));
        RunFrame();
        EXPECT_EQ(channel.state(), c.expected[frame]) << "after frame " << frame + 1;
      }
      RunFrames(2);
      ASSERT_EQ(channel.state(), "---");
    }
  }
}

TEST_F(InputTest, AFeedThatMustWaitKeepsTheOrderOfTheFeedsAfterIt) {
  Input::FeedMouseButton(0, true);
  Input::FeedMouseButton(0, false);
  Input::FeedKey(KeyCode::Space, true);
  RunFrame();
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_FALSE(Input::GetKey(KeyCode::Space)) << "the key went down after the release, so it waits too";
  EXPECT_TRUE(Input::anyKey());
  RunFrame();
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::Space));
  Input::FeedKey(KeyCode::Space, false);
  RunFrame();
  EXPECT_FALSE(Input::anyKey());
}

TEST_F(InputTest, MouseMovesKeepTheLastPositionAndScrollsAddUpForOneFrame) {
  Input::FeedMouseMove({10, 10});
  Input::FeedMouseMove({30, 40});
  Input::FeedScroll({0, 1});
  Input::FeedScroll({0.5f, -3});
  EXPECT_EQ(Input::mousePosition(), glm::vec2(0, 0)) << "nothing applies before the next frame";
  RunFrame();
  EXPECT_EQ(Input::mousePosition(), glm::vec2(30, 40));
  EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0.5f, -2));
  RunFrame();
  EXPECT_EQ(Input::mousePosition(), glm::vec2(30, 40));
  EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, 0));
}

TEST_F(InputTest, AxesFromKeysRawAndSmoothedAtChosenFrames) {
  // 1/30 s frames: the smoothed key part moves 0.1 per frame (sensitivity and gravity 3/s).
  struct Step {
    std::vector<std::pair<KeyCode, bool>> feeds;  // fed before the frames
    int frames;
    float horizontal, vertical, raw_horizontal, raw_vertical;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"D held rises to 1 in 10 frames and falls back after release",
       {{{{KeyCode::D, true}}, 1, 0.1f, 0, 1, 0},
        {{}, 2, 0.3f, 0, 1, 0},
        {{}, 7, 1.0f, 0, 1, 0},
        {{}, 5, 1.0f, 0, 1, 0},
        {{{KeyCode::D, false}}, 1, 0.9f, 0, 0, 0},
        {{}, 4, 0.5f, 0, 0, 0},
        {{}, 5, 0.0f, 0, 0, 0}}},
      {"turning round snaps to 0 first",
       {{{{KeyCode::RightArrow, true}}, 5, 0.5f, 0, 1, 0},
        {{{KeyCode::RightArrow, false}, {KeyCode::LeftArrow, true}}, 1, -0.1f, 0, -1, 0},
        {{}, 9, -1.0f, 0, -1, 0},
        {{{KeyCode::LeftArrow, false}}, 10, 0.0f, 0, 0, 0}}},
      {"opposite keys together cancel",
       {{{{KeyCode::A, true}, {KeyCode::D, true}}, 3, 0, 0, 0, 0},
        {{{KeyCode::A, false}}, 2, 0.2f, 0, 1, 0},
        {{{KeyCode::D, false}}, 5, 0, 0, 0, 0}}},
      {"vertical from W/S and the up and down arrows",
       {{{{KeyCode::W, true}}, 4, 0, 0.4f, 0, 1},
        {{{KeyCode::W, false}, {KeyCode::DownArrow, true}}, 2, 0, -0.2f, 0, -1},
        {{{KeyCode::DownArrow, false}, {KeyCode::UpArrow, true}, {KeyCode::S, true}}, 1, 0, -0.1f, 0, 0},
        {{{KeyCode::UpArrow, false}, {KeyCode::S, false}}, 3, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int frame = 0;
    for (const Step& step : c.steps) {
      for (auto [key, down] : step.feeds) Input::FeedKey(key, down);
      RunFrames(step.frames);
      frame += step.frames;
      SCOPED_TRACE("frame " + std::to_string(frame));
      EXPECT_NEAR(Input::GetAxis("Horizontal"), step.horizontal, 1e-4);
      EXPECT_NEAR(Input::GetAxis("Vertical"), step.vertical, 1e-4);
      EXPECT_EQ(Input::GetAxisRaw("Horizontal"), step.raw_horizontal);
      EXPECT_EQ(Input::GetAxisRaw("Vertical"), step.raw_vertical);
    }
    ASSERT_FALSE(Input::anyKey());
  }
}

TEST_F(InputTest, TheJoystickAddsToTheAxesUnsmoothedAndClamped) {
  Input::SetJoystick({0.5f, -0.25f});
  EXPECT_EQ(Input::GetAxis("Horizontal"), 0.5f) << "readers in the same frame see it at once";
  EXPECT_EQ(Input::GetAxisRaw("Vertical"), -0.25f);
  RunFrame();
  EXPECT_EQ(Input::GetAxis("Vertical"), -0.25f);

  Input::FeedKey(KeyCode::D, true);
  RunFrame();
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f) << "1 from the key plus 0.5 is clamped";
  EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.6f, 1e-4);

  Input::SetJoystick({2.0f, -3.0f});
  EXPECT_EQ(Input::joystick(), glm::vec2(1.0f, -1.0f));
  Input::SetJoystick({std::numeric_limits<float>::quiet_NaN(), 0.0f});
  EXPECT_EQ(Input::joystick(), glm::vec2(1.0f, -1.0f)) << "a value that is not finite changes nothing";
  RunFrame();
  EXPECT_TRUE(Logged(LogType::Error, "SetJoystick refused"));
}

TEST_F(InputTest, AFedJoystickWaitsForTheNextStepAndTheLastFeedOfAStepWins) {
  ASSERT_TRUE(Input::FeedJoystick({0.25f, 0.5f}));
  EXPECT_EQ(Input::joystick(), glm::vec2(0.0f)) << "queued until the next input step";
  std::thread other([] { Input::FeedJoystick({-0.75f, 2.0f}); });
  other.join();
  RunFrame();
  EXPECT_EQ(Input::joystick(), glm::vec2(-0.75f, 1.0f)) << "the later feed wins, clamped";
  EXPECT_EQ(Input::GetAxisRaw("Horizontal"), -0.75f);
  RunFrame();
  EXPECT_EQ(Input::joystick(), glm::vec2(-0.75f, 1.0f)) << "held until the next feed";

  EXPECT_FALSE(Input::FeedJoystick({0.0f, std::numeric_limits<float>::infinity()}));
  EXPECT_TRUE(Logged(LogType::Error, "FeedJoystick refused"));
  RunFrame();
  EXPECT_EQ(Input::joystick(), glm::vec2(-0.75f, 1.0f));
}

TEST_F(InputTest, AnUnknownAxisReadsZeroAndIsLoggedOnce) {
  EXPECT_EQ(Input::GetAxis("Jump"), 0.0f);
  EXPECT_EQ(Input::GetAxisRaw("Jump"), 0.0f);
  EXPECT_EQ(Input::GetAxis("horizontal"), 0.0f) << "names are exact";
  int jump_errors = 0;
  for (const auto& line : LinesOf(LogType::Error)) jump_errors += line.message.find("'Jump'") != std::string::npos;
  EXPECT_EQ(jump_errors, 1);
  EXPECT_TRUE(Logged(LogType::Error, "'horizontal'"));
}

TEST_F(InputTest, FeedsRefuseBadValuesNamingThem) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* fragment;
    std::function<bool()> feed;
  };
  const Case cases[] = {
      {"FeedTouch refused: finger id -1 is negative", [] { return Input::FeedTouch(-1, TouchPhase::Began, {0, 0}); }},
      {"FeedTouch refused: phase 7", [] { return Input::FeedTouch(0, static_cast<TouchPhase>(7), {0, 0}); }},
      {"FeedTouch refused: position (nan", [&] { return Input::FeedTouch(0, TouchPhase::Began, {nan, 0}); }},
      {"FeedMouseMove refused: position (0, inf)", [&] { return Input::FeedMouseMove({0, inf}); }},
      {"FeedMouseButton refused: button 3", [] { return Input::FeedMouseButton(3, true); }},
      {"FeedMouseButton refused: button -1", [] { return Input::FeedMouseButton(-1, true); }},
      {"FeedScroll refused: delta (-inf", [&] { return Input::FeedScroll({-inf, 0}); }},
      {"FeedKey refused: key code 5", [] { return Input::FeedKey(static_cast<KeyCode>(5), true); }},
      {"FeedKey refused: key code 0", [] { return Input::FeedKey(KeyCode::None, true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    EXPECT_FALSE(c.feed());
    EXPECT_TRUE(Logged(LogType::Error, c.fragment));
  }
  RunFrame();
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::anyKey());
  EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, 0));
}

TEST_F(InputTest, FeedsFromOtherThreadsApplyAtTheNextFrameInTheirOrder) {
  // A thread cannot install the input step; until the main thread has used Input in this
  // engine run, its feeds are refused and say so.
  bool early = true;
  std::thread([&] { early = Input::FeedKey(KeyCode::Q, true); }).join();
  EXPECT_FALSE(early);
  RunFrame();  // lines written off the main thread are delivered at the start of a frame
  EXPECT_TRUE(Logged(LogType::Error, "input is not installed"));
  EXPECT_FALSE(Input::GetKey(KeyCode::Q));

  Input::Install();
  constexpr int kThreads = 4, kFeeds = 200;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([i] {
      for (int n = 0; n < kFeeds; ++n) Input::FeedScroll({1, 0});
      // Per thread: press then release; the release must never overtake the press.
      Input::FeedTouch(i, TouchPhase::Began, {static_cast<float>(i), 0});
      Input::FeedTouch(i, TouchPhase::Ended, {static_cast<float>(i), 1});
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(Input::mouseScrollDelta(), glm::vec2(0, 0)) << "nothing applies before the next input step";

  // Each finger's began shows before its end, whatever the interleaving; a scroll fed after an
  // end that had to wait waits with it, so the scrolls are summed over the frames.
  std::vector<bool> began(kThreads, false), ended(kThreads, false);
  glm::vec2 scrolled(0.0f);
  for (int frame = 0; frame < 2 * kThreads + 2; ++frame) {
    RunFrame();
    scrolled += Input::mouseScrollDelta();
    for (const Touch& t : Input::touches()) {
      if (t.phase == TouchPhase::Began) began[t.fingerId] = true;
      if (t.phase == TouchPhase::Ended) {
        EXPECT_TRUE(began[t.fingerId]) << "finger " << t.fingerId;
        ended[t.fingerId] = true;
      }
    }
  }
  EXPECT_EQ(scrolled, glm::vec2(kThreads * kFeeds, 0)) << "no feed is lost";
  for (int i = 0; i < kThreads; ++i) EXPECT_TRUE(began[i] && ended[i]) << "finger " << i;
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, FeedSourcesFeedIntoTheSameFrameAndAFailingOneDoesNotStopTheStep) {
  int calls = 0;
  std::vector<int> order;
  int self = 0;
  Input::AddFeedSource([] { throw std::runtime_error("source broke"); });
  self = Input::AddFeedSource([&] {
    order.push_back(1);
    Input::FeedKey(KeyCode::E, true);
    if (++calls == 2) Input::RemoveFeedSource(self);
  });
  Input::AddFeedSource([&] { order.push_back(2); });
  RunFrame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::E)) << "fed by a source, applied in the same frame";
  EXPECT_TRUE(Logged(LogType::Exception, "source broke"));
  RunFrames(2);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(Input::HasFeedSource(self));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 1, 2, 2}));
}

TEST_F(InputTest, EachEngineRunStartsFromIdleInput) {
  Input::FeedKey(KeyCode::W, true);
  Input::FeedTouch(0, TouchPhase::Began, {1, 1});
  Input::SetJoystick({0, 1});
  const int source = Input::AddFeedSource([] {});
  RunFrame();
  ASSERT_TRUE(Input::GetKey(KeyCode::W));
  Input::FeedKey(KeyCode::W, false);  // queued, never applied in this run

  Engine::Stop();
  EXPECT_FALSE(Input::GetKey(KeyCode::W)) << "no engine: the idle state";
  EXPECT_EQ(Input::touchCount(), 0);
  EXPECT_FALSE(Input::FeedKey(KeyCode::A, true));

  EngineSettings settings;
  settings.clock = std::make_unique<SimulatedClock>(1.0 / 30.0);
  Engine::Start(std::move(settings));
  EXPECT_FALSE(Input::HasFeedSource(source)) << "sources end with their run";
  EXPECT_EQ(Input::joystick(), glm::vec2(0, 0));
  Input::FeedKey(KeyCode::S, true);
  RunFrame();
  EXPECT_TRUE(Input::GetKeyDown(KeyCode::S)) << "the input step is installed in the new run";
  EXPECT_FALSE(Input::GetKey(KeyCode::W));
  EXPECT_FALSE(Input::GetKeyUp(KeyCode::W)) << "feeds of the old run were dropped";
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST_F(InputTest, KeyNamesAndCodesAgree) {
  struct Case {
    const char* name;
    KeyCode code;
  };
  const Case names[] = {{"W", KeyCode::W},           {"w", KeyCode::W},           {"Space", KeyCode::Space},
                        {"uparrow", KeyCode::UpArrow}, {"Alpha1", KeyCode::Alpha1}, {"LeftShift", KeyCode::LeftShift},
                        {"Return", KeyCode::Return}};
  for (const Case& c : names) {
    KeyCode parsed = KeyCode::None;
    EXPECT_TRUE(Input::ParseKeyCode(c.name, parsed)) << c.name;
    EXPECT_EQ(parsed, c.code) << c.name;
  }
  KeyCode parsed = KeyCode::None;
  for (const char* bad : {"", "Foo", "None", "WW", "Alpha10"}) EXPECT_FALSE(Input::ParseKeyCode(bad, parsed)) << bad;

  int known = 0;
  for (int code = -1; code < 600; ++code) {
    const auto name = Input::KeyCodeName(static_cast<KeyCode>(code));
    EXPECT_EQ(Input::IsKeyCode(code), !name.empty()) << code;
    if (name.empty()) continue;
    ++known;
    ASSERT_TRUE(Input::ParseKeyCode(name, parsed)) << name;
    EXPECT_EQ(static_cast<int>(parsed), code) << name;
  }
  EXPECT_EQ(known, 12 + 10 + 26);
}

TEST_F(InputTest, PointerDevicesFollowThePlatformAndWhatWasFed) {
  // The engine's default platform is Android.
  EXPECT_TRUE(Input::touchSupported());
  EXPECT_FALSE(Input::mousePresent());
  Input::FeedMouseMove({1, 1});
  RunFrame();
  EXPECT_TRUE(Input::mousePresent());
  EXPECT_TRUE(Input::multiTouchEnabled());
}

}  // namespace
}  // namespace sandtray
