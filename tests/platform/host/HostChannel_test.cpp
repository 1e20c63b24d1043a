/*
 * Follows calls from the host into the scene: HostChannel::Call queues an object name, a method
 * name and a string, and the next frame hands them to the matching registered method. The probe
 * behaviour is the receiver and keeps what reached it. The fixture installs the channel and puts
 * one probe on an object named Sand before each test. Tests queue calls, advance the engine with
 * RunFrame, then read the probe's arrivals, the pending count and the captured log.
 */
#include "platform/host/HostChannel.h"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/runtime/Time.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {

// Receives host calls and records what arrived, in which frame and on which thread.
class ChannelProbe : public Behaviour {
  SANDTRAY_TYPE(ChannelProbe, Behaviour)

 public:
  // The frame and thread are sampled inside the receiver, so they tell when and where the call was
  // delivered, not where it was queued.
  struct Arrival {
    std::string argument;
    std::int64_t frame;
    std::thread::id thread;
  };
  std::vector<Arrival> arrivals;
  int late_updates = 0;

  void Record(std::string argument) { arrivals.push_back({argument, Time::frameCount(), std::this_thread::get_id()}); }
  void Fail(std::string) { throw std::runtime_error("receiver failed"); }
  // Queues a further call while calls are being delivered.
  void Again(std::string argument) { HostChannel::Call(gameObject()->name(), "Record", "again:" + argument); }
  void LateUpdate() override { ++late_updates; }
};

// These strings are what the method argument of a Call has to match; a name that is not
// registered, such as "Vanish" below, ends in a logged error. LateUpdate is not a message: the
// frame itself runs it.
SANDTRAY_REGISTER(ChannelProbe) {
  t.Message("Record", &ChannelProbe::Record);
  t.Message("Fail", &ChannelProbe::Fail);
  t.Message("Again", &ChannelProbe::Again);
}

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Joins argument and frame, so "first" received in frame 1 becomes "first@1" and one comparison
// covers content, order and timing.
std::vector<std::string> Arguments(const ChannelProbe& probe) {
  std::vector<std::string> out;
  for (auto& a : probe.arrivals) out.push_back(a.argument + "@" + std::to_string(a.frame));
  return out;
}

class HostChannelTest : public testing::EngineTest {
 protected:
  // No frame has run when a test body starts, so the first RunFrame delivers in frame 1.
  void SetUp() override {
    EngineTest::SetUp();
    HostChannel::Install();
    probe = GameObject::Create("Sand")->AddComponent<ChannelProbe>();
  }
  ChannelProbe* probe = nullptr;
};

TEST_F(HostChannelTest, CallsReachTheNamedObjectAtTheStartOfTheNextFrameInOrder) {
  ASSERT_TRUE(HostChannel::Call("Sand", "Record", "first"));
  ASSERT_TRUE(HostChannel::Call("Sand", "Record", "second"));
  EXPECT_TRUE(probe->arrivals.empty());
  EXPECT_EQ(HostChannel::PendingCount(), 2u);

  RunFrame();
  EXPECT_THAT(Arguments(*probe), ElementsAre("first@1", "second@1"));
  // Delivered before the frame's behaviours ran: the first LateUpdate comes after.
  EXPECT_EQ(probe->late_updates, 1);

  RunFrame();
  EXPECT_EQ(probe->arrivals.size(), 2u) << "a call is delivered once";
  EXPECT_EQ(HostChannel::PendingCount(), 0u);
}

TEST_F(HostChannelTest, ObjectsAreFoundByPathToo) {
  GameObject* tray = GameObject::Create("Tray");
  GameObject* castle = GameObject::Create("Castle");
  castle->transform()->SetParent(tray->transform());
  // A second probe beside the one on Sand, to show that the call goes to the object at the path
  // and nowhere else.
  auto* inner = castle->AddComponent<ChannelProbe>();

  HostChannel::Call("Tray/Castle", "Record", "by path");
  RunFrame();
  EXPECT_THAT(Arguments(*inner), ElementsAre("by path@1"));
  EXPECT_TRUE(probe->arrivals.empty());
}

TEST_F(HostChannelTest, UnknownObjectOrMethodIsAnErrorNamingBoth) {
  struct Case {
    const char* object;
    const char* method;
  };
  for (const Case& c : {Case{"Nowhere", "Record"}, Case{"Sand", "Vanish"}}) {
    SCOPED_TRACE(std::string(c.object) + "." + c.method);
    // Both cases share one log and one probe; without clearing them the second case would count
    // two errors and two arrivals.
    logs.clear();
    probe->arrivals.clear();
    HostChannel::Call(c.object, c.method, "x");
    // Queued behind the bad call, so its arrival proves that a failed lookup does not stop the
    // rest of the queue.
    HostChannel::Call("Sand", "Record", "still delivered");
    RunFrame();
    auto errors = LinesOf(LogType::Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0].message, HasSubstr(c.object));
    EXPECT_THAT(errors[0].message, HasSubstr(c.method));
    ASSERT_EQ(probe->arrivals.size(), 1u);
    EXPECT_EQ(probe->arrivals[0].argument, "still delivered");
  }
}

TEST_F(HostChannelTest, AnExceptionInTheReceiverIsLoggedAndTheFrameGoesOn) {
  HostChannel::Call("Sand", "Fail", "");
  HostChannel::Call("Sand", "Record", "after the failure");
  RunFrame();

  auto exceptions = LinesOf(LogType::Exception);
  ASSERT_EQ(exceptions.size(), 1u);
  EXPECT_THAT(exceptions[0].message, HasSubstr("receiver failed"));
  // The stack text names the target as object.method, which tells the maintainer of a scene which
  // call threw.
  EXPECT_THAT(exceptions[0].stack, HasSubstr("Sand.Fail"));
  EXPECT_THAT(Arguments(*probe), ElementsAre("after the failure@1"));
  EXPECT_EQ(probe->late_updates, 1);

  RunFrame();
  EXPECT_EQ(Time::frameCount(), 2);
  EXPECT_EQ(probe->late_updates, 2);
}

TEST_F(HostChannelTest, ACallMadeWhileDeliveringWaitsForTheFollowingFrame) {
  HostChannel::Call("Sand", "Again", "x");
  RunFrame();
  // Frame 1 delivers only Again, whose own call joins the queue for frame 2. Delivering it at once
  // would let a receiver that keeps calling itself hold up the frame for ever.
  EXPECT_TRUE(probe->arrivals.empty());
  RunFrame();
  EXPECT_THAT(Arguments(*probe), ElementsAre("again:x@2"));
}

TEST_F(HostChannelTest, CallsFromOtherThreadsAreDeliveredOnTheMainThreadInEachThreadsOrder) {
  constexpr int kThreads = 4;
  constexpr int kCallsEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value, because the loop changes t while the threads are
    // running.
    threads.emplace_back([t] {
      for (int i = 0; i < kCallsEach; ++i)
        HostChannel::Call("Sand", "Record", std::to_string(t) + ":" + std::to_string(i));
    });
  }
  // Joining first guarantees that all 4 * 50 = 200 calls are queued before the frame that must
  // deliver them.
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(probe->arrivals.empty());

  RunFrame();
  ASSERT_EQ(probe->arrivals.size(), static_cast<std::size_t>(kThreads * kCallsEach));
  // Holds the call number expected next from each thread. Threads may interleave freely: 0:0, 2:0,
  // 0:1 passes, while 0:1 ahead of 0:0 fails.
  std::vector<int> next(kThreads, 0);
  for (auto& arrival : probe->arrivals) {
    EXPECT_EQ(arrival.thread, std::this_thread::get_id());
    auto colon = arrival.argument.find(':');
    int t = std::stoi(arrival.argument.substr(0, colon));
    int i = std::stoi(arrival.argument.substr(colon + 1));
    EXPECT_EQ(i, next[t]) << "calls of one thread arrive in the order they were made";
    next[t] = i + 1;
  }
}

TEST_F(HostChannelTest, EmptyNamesAreRefused) {
  EXPECT_FALSE(HostChannel::Call("", "Record", "x"));
  EXPECT_FALSE(HostChannel::Call("Sand", "", "x"));
  // A refused call returns false and logs its error right away, without a frame, and leaves
  // nothing in the queue.
  EXPECT_EQ(HostChannel::PendingCount(), 0u);
  EXPECT_TRUE(Logged(LogType::Error, "object name is empty"));
  EXPECT_TRUE(Logged(LogType::Error, "method name is empty"));
}

TEST_F(HostChannelTest, StoppingTheEngineDropsPendingCallsWithAWarningAndRefusesNewOnes) {
  HostChannel::Call("Sand", "Record", "never");
  Engine::Stop();
  EXPECT_TRUE(Logged(LogType::Warning, "1 host call(s) were dropped"));
  EXPECT_FALSE(HostChannel::IsInstalled());
  EXPECT_FALSE(HostChannel::Call("Sand", "Record", "late"));
  EXPECT_TRUE(Logged(LogType::Error, "the engine is not running"));
  EXPECT_EQ(HostChannel::PendingCount(), 0u);
}

TEST_F(HostChannelTest, InstallingTwiceDeliversOnce) {
  HostChannel::Install();
  HostChannel::Call("Sand", "Record", "once");
  // Two frames, so that a duplicate would show up whether it came in the same frame or in the one
  // after.
  RunFrames(2);
  EXPECT_THAT(Arguments(*probe), ElementsAre("once@1"));
}

}  // namespace
}  // namespace sandtray
