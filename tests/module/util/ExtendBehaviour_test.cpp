/*
 * Checks that delayed actions run in exactly the expected frame or at the expected game time, and
 * not at all once their behaviour is destroyed or inactive. Tests start a wait on a WaitProbe
 * component, step the engine with RunFrames and compare the frame numbers that Record's callback
 * stored in `calls`. Because whole vectors are compared, an action that runs twice fails as surely
 * as one that runs late.
 */
#include "module/util/ExtendBehaviour.h"

#include <cstdint>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "platform/runtime/Time.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// Runs `on_update` once, in its first Update.
class WaitProbe : public Behaviour {
  SANDTRAY_TYPE(WaitProbe, Behaviour)

 public:
  void Update() override {
    // The member is emptied before the call, so the callback runs once and may set a new one for a
    // later Update without losing it.
    if (auto call = std::exchange(on_update, nullptr)) call(this);
  }
  std::function<void(WaitProbe*)> on_update;
};

SANDTRAY_REGISTER(WaitProbe) {}

namespace {

class ExtendBehaviourTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    probe = GameObject::Create("waiter")->AddComponent<WaitProbe>();
  }
  std::function<void()> Record() {
    // Reads the frame number when the action runs, not when it is made. It captures the fixture,
    // so it must not be called after the test ends.
    return [this] { calls.push_back(Time::frameCount()); };
  }

  WaitProbe* probe = nullptr;
  std::vector<std::int64_t> calls;  // frame of each call
};

TEST_F(ExtendBehaviourTest, WaitFramesRunsTheActionThatManyFramesAfterTheCall) {
  for (int frames : {1, 2, 3}) {
    calls.clear();
    RunFrames(2);
    const std::int64_t now = Time::frameCount();
    EXPECT_TRUE(ExtendBehaviour::WaitFrames(probe, Record(), frames).valid());
    // Runs two frames more than needed, so a second or late call would be recorded too.
    RunFrames(frames + 2);
    EXPECT_EQ(calls, std::vector<std::int64_t>{now + frames}) << frames << " frames";
  }
}

TEST_F(ExtendBehaviourTest, WaitFramesCalledDuringUpdateCountsFromThatFrame) {
  std::int64_t started = 0;
  probe->on_update = [&](WaitProbe* self) {
    started = Time::frameCount();
    ExtendBehaviour::WaitFrames(self, Record(), 2);
  };
  RunFrames(5);
  // The expected frame below rests on this start: called in frame 1 with two frames to wait, the
  // action runs in frame 3.
  ASSERT_EQ(started, 1);
  EXPECT_EQ(calls, std::vector<std::int64_t>{3});

  calls.clear();
  RunFrames(1);
  const std::int64_t now = Time::frameCount();
  ExtendBehaviour::WaitOneFrame(probe, Record());
  RunFrames(3);
  EXPECT_EQ(calls, std::vector<std::int64_t>{now + 1});
}

TEST_F(ExtendBehaviourTest, NoFramesToWaitRunsTheActionAtOnce) {
  for (int frames : {0, -3}) {
    calls.clear();
    // Zero and negative counts call the action before WaitFrames returns. No frame is run in
    // between, and the invalid handle shows that nothing is left waiting.
    EXPECT_FALSE(ExtendBehaviour::WaitFrames(probe, Record(), frames).valid());
    EXPECT_EQ(calls, std::vector<std::int64_t>{Time::frameCount()});
  }
}

TEST_F(ExtendBehaviourTest, WaitSecondFollowsScaledGameTime) {
  for (float scale : {1.0f, 2.0f}) {
    calls.clear();
    Time::SetTimeScale(scale);
    RunFrames(1);
    const double start = Time::time();
    double called_at = -1.0;
    ExtendBehaviour::WaitSecond(probe, [&] { called_at = Time::time(); }, 0.5f);
    // Steps one frame at a time, and gives up after two seconds of game time so that a lost action
    // cannot hang the test.
    while (called_at < 0.0 && Time::time() < start + 2.0) {
      const double before = Time::time();
      RunFrames(1);
      if (called_at >= 0.0) {
        EXPECT_GE(called_at, start + 0.5 - 1e-6) << "scale " << scale;
        // The frame before the call had not yet reached the half second, so the action ran in the
        // first frame that did. The small tolerance absorbs rounding in the summed times.
        EXPECT_LT(before, start + 0.5 - 1e-6) << "called a frame late, scale " << scale;
      }
    }
    EXPECT_GE(called_at, 0.0) << "never called, scale " << scale;
  }
  Time::SetTimeScale(1.0f);
}

TEST_F(ExtendBehaviourTest, ActionIsNeverCalledOnceItsBehaviourIsGone) {
  // Three ways to end a wait: deferred removal of the component, immediate removal of its object,
  // and deactivation, which leaves both in existence.
  const std::vector<std::function<void(WaitProbe*)>> endings = {
      [](WaitProbe* p) { Object::Destroy(p); },
      [](WaitProbe* p) { Object::DestroyImmediate(p->gameObject()); },
      [](WaitProbe* p) { p->gameObject()->SetActive(false); },
  };
  for (const auto& end : endings) {
    // A fresh object each round, since the previous one is gone or inactive.
    auto* target = GameObject::Create("short-lived")->AddComponent<WaitProbe>();
    calls.clear();
    // Longer than the frame a deferred Destroy takes to happen.
    ExtendBehaviour::WaitFrames(target, Record(), 4);
    ExtendBehaviour::WaitSecond(target, Record(), 0.5f);
    RunFrames(1);
    end(target);
    RunFrames(30);
    EXPECT_TRUE(calls.empty());
  }
}

TEST_F(ExtendBehaviourTest, MissingBehaviourOrActionIsReported) {
  EXPECT_FALSE(ExtendBehaviour::WaitSecond(nullptr, Record(), 0.1f).valid());
  EXPECT_TRUE(Logged(LogType::Error, "WaitSecond: the behaviour is null"));
  EXPECT_FALSE(ExtendBehaviour::WaitFrames(probe, nullptr, 1).valid());
  EXPECT_TRUE(Logged(LogType::Error, "WaitFrames: the action is empty"));

  probe->gameObject()->SetActive(false);
  EXPECT_FALSE(ExtendBehaviour::WaitOneFrame(probe, Record()).valid());
  // Reactivating the object and running more frames shows that the refused wait was dropped and
  // not merely postponed.
  probe->gameObject()->SetActive(true);
  RunFrames(3);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace sandtray
