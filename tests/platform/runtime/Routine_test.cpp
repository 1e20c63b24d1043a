/*
 * Runs coroutines on a behaviour in a simulated engine and checks the exact frame in which they
 * start, resume and end. Routines leave marks such as "end@4" in the host's step list, where
 * LateUpdate adds its own marks, so one list shows both the frame and the order within it. A
 * typical test starts a routine, steps the engine with RunFrame or RunFrames, then compares the
 * list. The last two tests check simulated time and the fixed steps instead.
 */
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/Time.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// A behaviour that hosts routines and records the frame in which each step ran.
class RoutineHost : public Behaviour {
  SANDTRAY_TYPE(RoutineHost, Behaviour)

 public:
  std::vector<std::string> steps;
  // Between frames the count is that of the last finished frame, so a routine started before the
  // first frame marks "@0".
  void Mark(const std::string& what) { steps.push_back(what + "@" + std::to_string(Time::frameCount())); }
  void LateUpdate() override { steps.push_back("late@" + std::to_string(Time::frameCount())); }
};

SANDTRAY_REGISTER(RoutineHost) {}

class FixedCounter : public Behaviour {
  SANDTRAY_TYPE(FixedCounter, Behaviour)

 public:
  int fixed = 0;
  void FixedUpdate() override { ++fixed; }
};

SANDTRAY_REGISTER(FixedCounter) {}

// Completes after `frames` frames of Advance calls.
class CountdownOperation final : public AsyncOperation {
 public:
  explicit CountdownOperation(int frames) : m_left(frames) {}

 private:
  void Advance() override {
    // Decrements before testing, so a count of 3 completes in the third call, and a count of 0 or
    // 1 in the first.
    if (--m_left <= 0) Complete();
  }
  int m_left;
};

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class RoutineTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    host = GameObject::Create("Host")->AddComponent<RoutineHost>();
  }
  RoutineHost* host = nullptr;
};

struct WaitCase {
  const char* name;
  std::function<Routine(RoutineHost*)> routine;
  float time_scale;
  std::int64_t resumes_in;  // frame of the step after the wait; started in frame 1
};

// StartRoutine runs the body at once up to its first wait, so "begin" carries the frame of the
// start and "end" the frame of the resume.
Routine AfterNextFrame(RoutineHost* h) {
  h->Mark("begin");
  co_await NextFrame{};
  h->Mark("end");
}
Routine AfterSeconds(RoutineHost* h, double s) {
  h->Mark("begin");
  co_await Seconds{s};
  h->Mark("end");
}
Routine AfterRealSeconds(RoutineHost* h, double s) {
  h->Mark("begin");
  co_await RealSeconds{s};
  h->Mark("end");
}
Routine AfterZeroSeconds(RoutineHost* h) {
  h->Mark("begin");
  co_await Seconds{0};
  h->Mark("end");
}

TEST_F(RoutineTest, EachWaitResumesInItsFrame) {
  // Frames are 1/30 s; the routine starts inside frame 1 (time 1/30).
  const WaitCase cases[] = {
      {"next frame", AfterNextFrame, 1.0f, 2},
      {"zero seconds waits a frame", AfterZeroSeconds, 1.0f, 2},
      {"0.09 s", [](RoutineHost* h) { return AfterSeconds(h, 0.09); }, 1.0f, 4},
      {"0.09 s at half speed", [](RoutineHost* h) { return AfterSeconds(h, 0.09); }, 0.5f, 7},
      {"0.09 real s at half speed", [](RoutineHost* h) { return AfterRealSeconds(h, 0.09); }, 0.5f, 4},
      {"1 s", [](RoutineHost* h) { return AfterSeconds(h, 1.0); }, 1.0f, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new engine, so that the frame count starts at 0 again. The calls name
    // EngineTest directly, which skips RoutineTest::SetUp, so the host is created here.
    Engine::Stop();
    EngineTest::TearDown();
    EngineTest::SetUp();
    host = GameObject::Create("Host")->AddComponent<RoutineHost>();
    Time::SetTimeScale(c.time_scale);
    RunFrame();
    host->steps.clear();
    host->StartRoutine("wait", c.routine(host));
    // At 1/30 s per frame, 0.09 s is 2.7 frames, so the wait ends three frames after frame 1, in
    // frame 4. At half speed it is 5.4 frames, hence frame 7. Forty frames reach past the longest
    // case, which ends in frame 31.
    RunFrames(40);
    std::vector<std::string> marks;
    for (auto& s : host->steps)
      if (s.rfind("late", 0) != 0) marks.push_back(s);
    EXPECT_THAT(marks, ElementsAre("begin@1", "end@" + std::to_string(c.resumes_in)));
  }
}

Routine EndOfFrameSteps(RoutineHost* h) {
  h->Mark("begin");
  co_await EndOfFrame{};
  h->Mark("eof");
  co_await EndOfFrame{};
  h->Mark("eof");
}

TEST_F(RoutineTest, EndOfFrameResumesAfterLateUpdate) {
  RunFrame();
  host->steps.clear();
  host->StartRoutine(EndOfFrameSteps(host));  // between frames: frame 1 is over
  RunFrames(2);
  EXPECT_THAT(host->steps, ElementsAre("begin@1", "late@2", "eof@2", "late@3", "eof@3"));
}

Routine AwaitOperation(RoutineHost* h, std::shared_ptr<CountdownOperation> op) {
  h->Mark("begin");
  co_await op;
  h->Mark(op->isDone() ? "done" : "not done");
}

TEST_F(RoutineTest, AwaitingAnOperationResumesWhenItCompletes) {
  auto op = std::make_shared<CountdownOperation>(3);
  op->Track();
  bool callback = false;
  op->OnCompleted([&](AsyncOperation&) { callback = true; });
  host->StartRoutine(AwaitOperation(host, op));
  RunFrames(2);
  EXPECT_FALSE(callback);
  RunFrame();
  EXPECT_TRUE(callback);
  EXPECT_THAT(host->steps, ElementsAre("begin@0", "late@1", "late@2", "done@3", "late@3"));
}

Routine Child(RoutineHost* h, bool fail) {
  h->Mark("child");
  co_await NextFrame{};
  if (fail) throw std::runtime_error("child failed");
  h->Mark("child end");
}

Routine Parent(RoutineHost* h, bool fail) {
  h->Mark("parent");
  try {
    // The child starts here without waiting a frame, and its exception comes out of this co_await,
    // where the catch can take it.
    co_await Child(h, fail);
  } catch (const std::exception& e) {
    h->Mark(std::string("caught ") + e.what());
  }
  h->Mark("parent end");
}

TEST_F(RoutineTest, AwaitingARoutineRunsItNestedAndPropagatesItsError) {
  RunFrame();
  host->StartRoutine(Parent(host, false));
  host->StartRoutine(Parent(host, true));
  // Both parents ran as far as the child's wait when they were started, in frame 1. In frame 2
  // child and parent end together, because finishing the child costs no extra frame.
  RunFrame();
  EXPECT_THAT(host->steps, ElementsAre("late@1", "parent@1", "child@1", "parent@1", "child@1", "child end@2",
                                       "parent end@2", "caught child failed@2", "parent end@2", "late@2"));
}

// The name is taken by value: a reference to the temporary made from "a" would dangle after the
// first suspension.
Routine Forever(RoutineHost* h, std::string name) {
  for (;;) {
    h->Mark(name);
    co_await NextFrame{};
  }
}

TEST_F(RoutineTest, StoppedByNameOrAll) {
  host->StartRoutine("a", Forever(host, "a"));
  host->StartRoutine("b", Forever(host, "b"));
  RunFrame();
  host->StopRoutine("a");
  host->steps.clear();
  RunFrame();
  EXPECT_THAT(host->steps, ElementsAre("b@2", "late@2"));
  host->StopAllRoutines();
  host->steps.clear();
  RunFrame();
  EXPECT_THAT(host->steps, ElementsAre("late@3"));
  EXPECT_EQ(Engine::Current().routines().Count(), 0u);
}

Routine Waiter(RoutineHost* h, RoutineHandle other) {
  co_await other;
  h->Mark("other done");
}

Routine Steps(RoutineHost* h, int frames) {
  for (int i = 0; i < frames; ++i) co_await NextFrame{};
  h->Mark("steps done");
}

TEST_F(RoutineTest, AwaitingAStartedRoutineWaitsForItsEnd) {
  RunFrame();
  auto steps = host->StartRoutine("steps", Steps(host, 2));
  host->StartRoutine(Waiter(host, steps));
  // Two waits from frame 1 end in frame 3, and the waiter resumes in that same frame, before
  // LateUpdate. The further frame shows that nothing runs again.
  RunFrames(3);
  EXPECT_TRUE(steps.done());
  EXPECT_THAT(host->steps, ElementsAre("late@1", "late@2", "steps done@3", "other done@3", "late@3", "late@4"));
}

Routine SelfStopping(RoutineHost* h) {
  h->Mark("run");
  // Called during the first step, while StartRoutine has not returned yet, so the name must
  // already be known by then. Stopping does not cut the running step short; the co_await below
  // just does not resume.
  h->StopRoutine("self");
  co_await NextFrame{};
  h->Mark("after stop");
}

TEST_F(RoutineTest, RoutineThatStopsItselfEndsAtItsNextWait) {
  host->StartRoutine("self", SelfStopping(host));
  RunFrames(2);
  EXPECT_THAT(host->steps, ElementsAre("run@0", "late@1", "late@2"));
}

TEST_F(RoutineTest, RoutinesEndWithTheirObjectOrItsDeactivationButNotWithDisabling) {
  host->StartRoutine("a", Forever(host, "a"));
  host->SetEnabled(false);
  RunFrame();
  // There is no "late@1" because the behaviour is disabled, yet its routine goes on.
  EXPECT_THAT(host->steps, ElementsAre("a@0", "a@1"));

  host->SetEnabled(true);
  // Deactivating ends the routine for good: activating again brings back LateUpdate but not "a".
  host->gameObject()->SetActive(false);
  host->gameObject()->SetActive(true);
  host->steps.clear();
  RunFrame();
  EXPECT_THAT(host->steps, ElementsAre("late@2"));

  host->StartRoutine("a", Forever(host, "a"));
  Object::DestroyImmediate(host->gameObject());
  EXPECT_EQ(Engine::Current().routines().Count(), 0u);
  // The host is gone, so this frame must run without touching it.
  RunFrame();
}

TEST_F(RoutineTest, StartOnInactiveObjectIsRefused) {
  host->gameObject()->SetActive(false);
  auto handle = host->StartRoutine("a", Forever(host, "a"));
  EXPECT_FALSE(handle.valid());
  EXPECT_TRUE(host->steps.empty());
  EXPECT_TRUE(Logged(LogType::Warning, "inactive"));
}

Routine Throws(RoutineHost* h) {
  co_await NextFrame{};
  h->Mark("throwing");
  throw std::logic_error("bad state");
}

TEST_F(RoutineTest, EscapingExceptionIsLoggedAndTheFrameGoesOn) {
  host->StartRoutine("t", Throws(host));
  RunFrames(2);
  EXPECT_THAT(host->steps, ElementsAre("throwing@1", "late@1", "late@2"));
  auto exceptions = LinesOf(LogType::Exception);
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_THAT(exceptions[0].message, HasSubstr("bad state"));
  EXPECT_THAT(exceptions[0].stack, HasSubstr("routine 't' on 'Host'"));
}

TEST_F(RoutineTest, SimulatedClockDrivesTimeAndFixedSteps) {
  auto* counter = host->gameObject()->AddComponent<FixedCounter>();
  RunFrames(90);
  EXPECT_EQ(Time::frameCount(), 90);
  EXPECT_NEAR(Time::time(), 3.0, 1e-9);
  EXPECT_NEAR(Time::deltaTime(), 1.0 / 30.0, 1e-6);
  // 3 s of 0.02 s fixed steps; the first frame's Start pass comes after the first fixed step.
  EXPECT_NEAR(counter->fixed, 149, 1);
}

TEST_F(RoutineTest, AFixedStepAsLongAsTheFrameKeepsUpWithTheFrames) {
  // 1/30 s is longer as a float than the clock's 1/30 s: rounding must not leave a frame without
  // its step, so that the fixed steps lag the frames (or, much later, a frame gets two).
  Time::SetFixedDeltaTime(1.0f / 30.0f);
  auto* counter = host->gameObject()->AddComponent<FixedCounter>();
  for (int frame = 1; frame <= 90; ++frame) {
    RunFrames(1);
    // Checked in each frame: a single missing step would leave a gap of about 0.033 s, far above
    // the tolerance.
    ASSERT_NEAR(Time::fixedTime(), Time::time(), 1e-6) << "frame " << frame;
  }
  // Of ninety steps, the first can go uncounted because it comes before the counter's Start pass.
  EXPECT_GE(counter->fixed, 89);
}

}  // namespace
}  // namespace sandtray
