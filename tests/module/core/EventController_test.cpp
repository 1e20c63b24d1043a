/*
 * Registers listeners under event names, triggers the events and compares the calls that arrive,
 * in order, with the expected ones. The listeners append to one list in the fixture, so a single
 * comparison shows who was called, with what arguments and in what sequence. An event's signature
 * is set by the listeners it currently holds, and adding, removing or triggering with another
 * signature throws. The last test goes through the static dispatcher instead of the fixture's own
 * router.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "module/core/EventController.h"
#include "module/core/EventDispatcher.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
namespace {

using ::testing::ElementsAre;

// A listener target that records what it heard.
struct Ear {
  std::vector<std::string>* heard;
  std::string name;
  void Ping() { heard->push_back(name + ":ping"); }
  void Count(int n) { heard->push_back(name + ":" + std::to_string(n)); }
  void Pair(int n, std::string s) { heard->push_back(name + ":" + std::to_string(n) + s); }
  // Throws before recording anything, so a failing listener leaves no trace in `heard`.
  void Fail() { throw std::runtime_error(name + " failed"); }
};

// A free function has no object to carry the list, so it reaches it through this pointer, which is
// null until a test sets it.
std::vector<std::string>* g_free_heard = nullptr;
void FreePing() { g_free_heard->push_back("free:ping"); }

class EventControllerTest : public testing::EngineTest {
 protected:
  EventController router;
  std::vector<std::string> heard;
  // The ears hold the address of the fixture's list, so that calls on different ears form one
  // sequence.
  Ear a{&heard, "a"}, b{&heard, "b"}, c{&heard, "c"};
};

TEST_F(EventControllerTest, TriggersListenersInOrderWithTheirArguments) {
  router.AddEventListener("Count", Listener<int>(&a, &Ear::Count));
  router.AddEventListener("Count", Listener<int>(&b, &Ear::Count));
  router.AddEventListener("Pair", Listener<int, std::string>(&a, &Ear::Pair));
  router.TriggerEvent<int>("Count", 3);
  // The type arguments are spelled out because the literal "x" would never be deduced as
  // `std::string`, and the signature has to match the listener's.
  router.TriggerEvent<int, std::string>("Pair", 1, "x");
  router.TriggerEvent("Never");  // no entry: nothing, no error
  EXPECT_THAT(heard, ElementsAre("a:3", "b:3", "a:1x"));
}

TEST_F(EventControllerTest, ListenersMadeAnewFromTheSameTargetAndMethodAreEqual) {
  router.AddEventListener("Ping", Listener<>(&a, &Ear::Ping));
  router.AddEventListener("Ping", Listener<>(&a, &Ear::Ping));  // twice: called twice
  router.AddEventListener("Ping", Listener<>(&b, &Ear::Ping));
  router.TriggerEvent("Ping");
  EXPECT_THAT(heard, ElementsAre("a:ping", "a:ping", "b:ping"));
  heard.clear();
  // One removal takes away one of the two equal entries, so a, a, b becomes a, b.
  router.RemoveEventListener("Ping", Listener<>(&a, &Ear::Ping));  // a new, equal listener
  router.RemoveEventListener("Ping", Listener<>(&c, &Ear::Ping));  // never added: no change
  router.RemoveEventListener("Ping", Listener<>(&a, &Ear::Fail));  // same target, other method
  router.TriggerEvent("Ping");
  EXPECT_THAT(heard, ElementsAre("a:ping", "b:ping"));

  g_free_heard = &heard;
  heard.clear();
  router.AddEventListener("Free", Listener<>(&FreePing));
  router.RemoveEventListener("Free", Listener<>(&FreePing));
  EXPECT_FALSE(router.ContainsEvent("Free"));
  auto lambda = Listener<>([this] { heard.push_back("lambda"); });
  router.AddEventListener("L", lambda);
  // Two lambda expressions have different types even when their text is the same, so this removes
  // nothing. Only the kept `lambda` object can be used to remove the entry.
  router.RemoveEventListener("L", Listener<>([this] { heard.push_back("lambda"); }));
  EXPECT_TRUE(router.ContainsEvent("L")) << "another lambda is another listener";
  router.RemoveEventListener("L", lambda);
  EXPECT_FALSE(router.ContainsEvent("L"));
}

TEST_F(EventControllerTest, SignatureMismatchesRaiseTheirMessages) {
  router.AddEventListener("Ping", Listener<>(&a, &Ear::Ping));
  try {
    router.AddEventListener("Ping", Listener<int>(&a, &Ear::Count));
    FAIL() << "no exception";
  } catch (const EventException& e) {
    // The whole message is compared, so its wording and punctuation are fixed. Adding and removing
    // name the listener types in different styles.
    EXPECT_STREQ(e.what(), "Try to add not correct event Ping. Current type is Callback, adding type is Callback`1.");
  }
  try {
    router.RemoveEventListener("Ping", Listener<int, std::string>(&a, &Ear::Pair));
    FAIL() << "no exception";
  } catch (const EventException& e) {
    EXPECT_STREQ(e.what(),
                 "Remove listener Ping\" failed, Current type is Callback<>, adding type is Callback<int, std::string>.");
  }
  router.TriggerEvent("Ping");
  EXPECT_THAT(heard, ElementsAre("a:ping")) << "the existing listener stays";

  heard.clear();
  router.AddEventListener("Count", Listener<int>(&a, &Ear::Count));
  try {
    // The mismatch is raised before the registered listener runs, which is why `heard` stays
    // empty.
    router.TriggerEvent<int, std::string>("Count", 1, "x");
    FAIL() << "no exception";
  } catch (const EventException& e) {
    EXPECT_STREQ(e.what(), "TriggerEvent Count error: types of parameters are not match.");
  }
  EXPECT_TRUE(heard.empty());
}

TEST_F(EventControllerTest, EmptiedEventAcceptsAnotherSignature) {
  router.AddEventListener("E", Listener<>(&a, &Ear::Ping));
  // Removing the last listener drops the entry and its signature with it, so the same name can
  // then take a listener with an `int`.
  router.RemoveEventListener("E", Listener<>(&a, &Ear::Ping));
  EXPECT_FALSE(router.ContainsEvent("E"));
  router.AddEventListener("E", Listener<int>(&a, &Ear::Count));
  router.TriggerEvent<int>("E", 7);
  EXPECT_THAT(heard, ElementsAre("a:7"));
}

TEST_F(EventControllerTest, FailingListenerIsLoggedAndTheOthersRun) {
  // The failing listener is added first, so hearing b and c proves that the trigger goes on after
  // an exception. The failure is logged with type `Log`, not `Exception`.
  router.AddEventListener("E", Listener<>(&a, &Ear::Fail));
  router.AddEventListener("E", Listener<>(&b, &Ear::Ping));
  router.AddEventListener("E", Listener<>(&c, &Ear::Ping));
  router.TriggerEvent("E");
  EXPECT_THAT(heard, ElementsAre("b:ping", "c:ping"));
  EXPECT_TRUE(Logged(LogType::Log, "a failed"));
}

TEST_F(EventControllerTest, ChangesDuringATriggerApplyToLaterTriggers) {
  Ear* late = &c;
  // The lambda captures the local `late` by reference, so it may only run while this test body is
  // active.
  router.AddEventListener("E", Listener<>([&] {
    heard.push_back("first");
    router.RemoveEventListener("E", Listener<>(&b, &Ear::Ping));
    router.AddEventListener("E", Listener<>(late, &Ear::Ping));
  }));
  router.AddEventListener("E", Listener<>(&b, &Ear::Ping));
  // A trigger works on the listeners present when it began. Here those are the lambda and b; the
  // lambda changes the entry to itself and c, which only a later trigger would use.
  router.TriggerEvent("E");
  EXPECT_THAT(heard, ElementsAre("first", "b:ping")) << "removed b still heard, added c not yet";
}

TEST_F(EventControllerTest, CleanupKeepsOnlyPermanentEvents) {
  router.AddEventListener("Keep", Listener<>(&a, &Ear::Ping));
  router.AddEventListener("Drop", Listener<>(&b, &Ear::Ping));
  router.MarkAsPermanent("Keep");
  // Marking the same event twice is allowed and changes nothing.
  router.MarkAsPermanent("Keep");
  router.Cleanup();
  EXPECT_TRUE(router.ContainsEvent("Keep"));
  EXPECT_FALSE(router.ContainsEvent("Drop"));
  router.TriggerEvent("Keep");
  EXPECT_THAT(heard, ElementsAre("a:ping"));
}

TEST_F(EventControllerTest, DispatcherForwardsToOneSharedRouter) {
  EventDispatcher::AddEventListener("OnGemPickup", Listener<>(&a, &Ear::Ping));
  EventDispatcher::TriggerEvent("OnGemPickup");
  EXPECT_TRUE(EventDispatcher::Controller().ContainsEvent("OnGemPickup"));
  // The shared router is not a member of the fixture. A listener left in it would keep pointing at
  // `a` after the fixture is gone.
  EventDispatcher::RemoveEventListener("OnGemPickup", Listener<>(&a, &Ear::Ping));
  EXPECT_FALSE(EventDispatcher::Controller().ContainsEvent("OnGemPickup"));
  EXPECT_THAT(heard, ElementsAre("a:ping"));
}

}  // namespace
}  // namespace sandtray
