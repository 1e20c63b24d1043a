// Members of engine types as scripts use them: argument checks, members of bases, enumerations,
// static members, events and callbacks with Lua functions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/physics/BoxCollider.h"
#include "platform/runtime/PlayerPrefs.h"
#include "platform/runtime/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/RectTransform.h"
#include "platform/scene/Transform.h"
#include "platform/tween/Ease.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "tests/platform/lua/LuaTestSupport.h"

namespace sandtray::testing {
namespace {

using ::testing::HasSubstr;

TEST_F(LuaTest, WrongUsesRaiseErrorsNamingTheMemberAndWhatWasExpected) {
  RunFixture("members.lua");
  GameObject* go = GameObject::Create("Probe");
  // Each name selects a wrong use in the script, and message is the part of the error text that
  // must appear. Probe has no children, so the valid range for GetChild is the empty one from 0 to
  // 0, and index 5 falls outside it.
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"text_for_number", "Transform.SetPosition: argument 1: expected number, got text"},
      {"too_few_arguments", "Transform.SetPosition: takes 3 arguments, given 2"},
      {"called_with_a_dot", "Transform.SetPosition: called without an object (write obj:SetPosition(...))"},
      {"short_vector", "Transform.position: expected a list of 3 numbers (a vector), got a list of 2"},
      {"fraction_for_integer", "GameObject.layer: expected integer, got number 2.5"},
      {"unknown_member", "GameObject has no member 'nothing'"},
      {"read_only", "GameObject.activeSelf: read-only"},
      {"assign_to_method", "GameObject.SetActive: cannot be assigned"},
      {"index_out_of_range", "Transform.GetChild: expected a child index from 0 to 0 (exclusive), got 5"},
      {"method_of_another_type", "Transform.SetPosition: called on a GameObject 'Probe'"},
      {"null_for_text", "Debug.Log: argument 1: expected text, got null"},
      {"constructor_arguments", "GameObject.new: takes 0 or 1 arguments, given 2"},
      {"unknown_type", "sandtray has no type or enumeration 'NoSuchType'"},
      {"thread_for_text", "GameObject.name: argument 1: expected a value with a native form, got thread"},
      {"static_read_only", "Time.deltaTime: read-only"},
  };
  for (const auto& c : cases) {
    const Value error = CallFixture("try", {c.name, Value(go)});
    // A result that is not a string, such as the null left by a failed call, becomes empty text,
    // so the case fails under its own name instead of AsString being asked for text that is not
    // there.
    EXPECT_THAT(error.kind() == Value::Kind::String ? error.AsString() : "", HasSubstr(c.message)) << c.name;
  }
  // A SetPosition refused for its second or third argument must not have written the coordinates
  // before it.
  EXPECT_EQ(go->transform()->position(), glm::vec3(0.0f)) << "no failed call changed anything";
}

TEST_F(LuaTest, MembersOfBaseTypesAreReachedThroughDerivedOnes) {
  RunFixture("members.lua");
  GameObject* go = GameObject::CreateUI("Widget");
  auto* image = go->AddComponent<Image>();
  EXPECT_EQ(CallFixture("widget", {Value(image)}), Value(ValueList{0.25, 1.0, 0.5, false, "Widget", true}));
  // The engine must hold the same 0.25, 0.5 and false that the script returned as its first, third
  // and fourth values.
  EXPECT_FLOAT_EQ(image->fillAmount(), 0.25f);
  EXPECT_FLOAT_EQ(image->color().a, 0.5f);
  EXPECT_FALSE(image->enabled());

  EXPECT_EQ(CallFixture("rect", {Value(go->rectTransform())}), Value(ValueList{3.0, 4.0, true, 3.0}));
  EXPECT_EQ(go->rectTransform()->anchoredPosition(), glm::vec2(3.0f, 4.0f));
  EXPECT_FLOAT_EQ(go->rectTransform()->position().z, 3.0f);
}

TEST_F(LuaTest, EnumerationsAreTablesOfIntegersAndStaticMembersReachTheEngine) {
  RunFixture("members.lua");
  GameObject::Create("Probe");
  // The expected numbers are cast from the C++ enumerators, so renumbering an enumeration does not
  // break the test, but a script table out of step with it does.
  EXPECT_EQ(CallFixture("enums", {}),
            Value(ValueList{static_cast<int>(RuntimePlatform::LinuxPlayer), static_cast<int>(RuntimePlatform::Android),
                            static_cast<int>(Image::Type::Filled), static_cast<int>(Ease::InOutSine),
                            static_cast<int>(KeyCode::Space), true}));
  EXPECT_EQ(CallFixture("statics", {}), Value(ValueList{0.5, "kept", "fallback", 0, true}));
  // Read back through C++ to show that the script's assignments reached the engine's static state.
  EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
  EXPECT_EQ(PlayerPrefs::GetString("lua.key"), "kept");
}

TEST_F(LuaTest, TheScriptQuaternionTurnsAsTheEnginesDoes) {
  RunFixture("members.lua");
  GameObject* go = GameObject::Create("Turned");
  // The cases cover three mixed angles, a negative one with another past 90 degrees, and a quarter
  // turn about y alone.
  for (const glm::vec3 angles : {glm::vec3(30, 45, 60), glm::vec3(-80, 10, 170), glm::vec3(0, 90, 0)}) {
    const Value result = CallFixture("euler", {Value(go->transform()), angles.x, angles.y, angles.z});
    ASSERT_EQ(result.kind(), Value::Kind::List);
    EXPECT_NEAR(result.AsList()[0].AsDouble(), 1.0, 1e-4) << "same rotation";
    EXPECT_NEAR(result.AsList()[1].AsDouble(), 0.0, 1e-4) << "same forward";
  }
}

TEST_F(LuaTest, ARaycastHitArrivesAsARecordOfVectorsAndHandles) {
  RunFixture("members.lua");
  GameObject* ground = GameObject::Create("Ground");
  ground->AddComponent<BoxCollider>();
  const Value hit = CallFixture("raycast", {10});
  ASSERT_EQ(hit.kind(), Value::Kind::List) << (hit.kind() == Value::Kind::String ? hit.AsString() : "");
  // The ray covers 9.5 units from height 10 to the top of the box, so the hit lies at 10 - 9.5 =
  // 0.5.
  EXPECT_NEAR(hit.AsList()[0].AsDouble(), 0.5, 1e-4);
  EXPECT_NEAR(hit.AsList()[1].AsDouble(), 9.5, 1e-4);
  EXPECT_EQ(hit.AsList()[2], Value("Ground"));
  EXPECT_EQ(hit.AsList()[3], Value(true));
  EXPECT_EQ(CallFixture("raycast_up", {10}), Value(true)) << "a miss is nil";
}

class LuaEventsTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    RunFixture("events.lua");
    go = GameObject::CreateUI("Button");
    button = go->AddComponent<Button>();
  }
  GameObject* go = nullptr;
  // A raw pointer: a test that destroys the button must not use it afterwards.
  Button* button = nullptr;
};

TEST_F(LuaEventsTest, ListenersAreCalledAndRemovedByTokenOrFunction) {
  CallFixture("listen", {Value(button)});
  button->onClick().Invoke();
  button->onClick().Invoke();
  EXPECT_EQ(CallFixture("clicked", {}), Value(2));
  CallFixture("remove_token", {Value(button)});
  CallFixture("listen_weakly", {Value(button)});
  // Only the second listener is attached now, so the count goes from 2 to 3. Had the token failed
  // to remove the first, both would have run.
  button->onClick().Invoke();
  EXPECT_EQ(CallFixture("clicked", {}), Value(3)) << "only the second listener";
  CallFixture("remove_weak", {Value(button)});
  button->onClick().Invoke();
  EXPECT_EQ(CallFixture("clicked", {}), Value(3));
  // Removal has to take the entry out of the event, not merely silence it.
  EXPECT_EQ(button->onClick().listenerCount(), 0u);
}

TEST_F(LuaEventsTest, AListenerIsReleasedWhenTheNativeSideDropsIt) {
  // Taken after SetUp, so whatever the fixture itself holds is already counted and the one added
  // below is the listener.
  const std::size_t before = lua->held_references();
  CallFixture("listen_weakly", {Value(button)});
  EXPECT_EQ(lua->held_references(), before + 1);
  EXPECT_EQ(CallFixture("weak_listener_alive", {}), Value(true)) << "held by the event";
  // Destroying the button takes its event and the listeners with it, which brings the count back
  // to before. The script knows the listener only weakly, so nothing else keeps it alive.
  Object::DestroyImmediate(button);
  EXPECT_EQ(lua->held_references(), before);
  EXPECT_EQ(CallFixture("weak_listener_alive", {}), Value(false)) << "collected once the event dropped it";
}

TEST_F(LuaEventsTest, EventArgumentsArriveAndAFailingListenerIsLogged) {
  auto* slider = go->AddComponent<Slider>();
  CallFixture("watch_slider", {Value(slider)});
  slider->SetValue(0.75f);
  CallFixture("listener_raises", {Value(button)});
  // The script error must stay inside Invoke: the test carries on and finds both the event's name
  // and the script's own text in the log.
  button->onClick().Invoke();
  EXPECT_TRUE(Logged(LogType::Error, "Button.onClick listener"));
  EXPECT_TRUE(Logged(LogType::Error, "listener failure"));

  // Reads the field straight from the fixture table, without calling a script function. 0.75 is
  // exact in binary, so it survives the step from float to double unchanged.
  ASSERT_TRUE(fixture.Push(L()));
  lua_getfield(L(), -1, "slider_value");
  EXPECT_DOUBLE_EQ(lua_tonumber(L(), -1), 0.75);
  lua_settop(L(), 0);
}

TEST_F(LuaEventsTest, ACompletionCallbackRunsOnceAndTheTweenHandleChains) {
  GameObject* moved = GameObject::Create("Moved");
  EXPECT_EQ(CallFixture("tween", {Value(moved->transform())}), Value(true));
  // Six frames add up to 0.2 s, or 1/30 s each, by which time the tween must have ended, called
  // back once and left y at 3.
  RunFrames(6);  // 0.2 s
  EXPECT_EQ(CallFixture("tween_done", {}), Value(1));
  EXPECT_EQ(CallFixture("tween_active", {}), Value(false));
  EXPECT_NEAR(moved->transform()->position().y, 3.0f, 1e-5);
}

}  // namespace
}  // namespace sandtray::testing
