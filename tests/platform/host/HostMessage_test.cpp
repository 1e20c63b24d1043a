/*
 * Covers the opposite direction, from a scene component to the host. SendToHost passes its text to
 * the host callback and then to the observers, all before it returns, so no test here runs a
 * frame. HostChannel holds the callback and the observers, not the component, which is why the
 * fixture takes them out again after each test.
 */
#include "platform/host/HostMessage.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/host/HostChannel.h"
#include "platform/scene/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class HostMessageTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    HostChannel::Install();
    host = GameObject::Create("Director")->AddComponent<HostMessage>();
  }
  void TearDown() override {
    // The callbacks refer to vectors local to the test body, which are gone by now, so they must
    // not stay registered. An empty function clears the host callback.
    HostChannel::SetHostCallback({});
    for (int token : observers) HostChannel::RemoveObserver(token);
    EngineTest::TearDown();
  }
  // The vector is held by reference and must outlive every send; the label is copied. The token is
  // kept for TearDown.
  void Observe(std::vector<std::string>& into, const std::string& label) {
    observers.push_back(HostChannel::AddMessageObserver([&into, label](const std::string& text) {
      into.push_back(label + ":" + text);
    }));
  }

  HostMessage* host = nullptr;
  std::vector<int> observers;
};

TEST_F(HostMessageTest, TheTextReachesTheHostCallbackThenTheObserversBeforeSendReturns) {
  std::vector<std::string> heard;
  HostChannel::SetHostCallback([&](const std::string& text) { heard.push_back("host:" + text); });
  Observe(heard, "trace");

  host->SendToHost("demo:ready");
  // Empty text is still a message and reaches both listeners.
  host->SendToHost("");
  host->SendToHost("{\"name\":\"Ädä\",\"n\":1}");
  EXPECT_THAT(heard, ElementsAre("host:demo:ready", "trace:demo:ready", "host:", "trace:",
                                 "host:{\"name\":\"Ädä\",\"n\":1}", "trace:{\"name\":\"Ädä\",\"n\":1}"));
  EXPECT_TRUE(LinesOf(LogType::Warning).empty());
}

TEST_F(HostMessageTest, WithoutAHostCallbackObserversStillHearItAndAWarningSaysItWasDropped) {
  std::vector<std::string> heard;
  Observe(heard, "trace");
  host->SendToHost("lost");
  EXPECT_THAT(heard, ElementsAre("trace:lost"));
  EXPECT_TRUE(Logged(LogType::Warning, "no host message callback"));
}

TEST_F(HostMessageTest, AFailingCallbackIsLoggedAndTheOthersStillRun) {
  std::vector<std::string> heard;
  HostChannel::SetHostCallback([](const std::string&) { throw std::runtime_error("host is gone"); });
  // Added ahead of the recording observer, so "second:hello" shows that neither exception cut the
  // delivery short.
  observers.push_back(HostChannel::AddMessageObserver([](const std::string&) { throw std::runtime_error("trace full"); }));
  Observe(heard, "second");

  host->SendToHost("hello");
  EXPECT_THAT(heard, ElementsAre("second:hello"));
  EXPECT_TRUE(Logged(LogType::Exception, "host is gone"));
  EXPECT_TRUE(Logged(LogType::Exception, "trace full"));
}

TEST_F(HostMessageTest, TheHostMayCallBackAndReplaceItsCallbackFromInsideIt) {
  std::vector<std::string> heard;
  // Replacing the callback from inside itself takes effect with the next send: "a" goes to the
  // first, "b" to the second.
  HostChannel::SetHostCallback([&](const std::string& text) {
    heard.push_back("first:" + text);
    HostChannel::Call("Director", "Nothing", "");  // must not deadlock
    HostChannel::SetHostCallback([&](const std::string& later) { heard.push_back("second:" + later); });
  });
  host->SendToHost("a");
  host->SendToHost("b");
  EXPECT_THAT(heard, ElementsAre("first:a", "second:b"));
  // Only the first callback queues a call, and it runs once. The unknown method name does not
  // matter, as no frame delivers it.
  EXPECT_EQ(HostChannel::PendingCount(), 1u);
}

TEST_F(HostMessageTest, ARemovedObserverHearsNothingMore) {
  std::vector<std::string> heard;
  HostChannel::SetHostCallback([](const std::string&) {});
  Observe(heard, "trace");
  host->SendToHost("one");
  // The token stays in the list, so TearDown removes it a second time.
  HostChannel::RemoveObserver(observers.back());
  host->SendToHost("two");
  EXPECT_THAT(heard, ElementsAre("trace:one"));
}

}  // namespace
}  // namespace sandtray
