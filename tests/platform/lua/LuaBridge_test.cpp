// The generic bridge: engine objects, their members through the type registry, null handles of
// destroyed objects, values and functions crossing both ways.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "tests/platform/lua/LuaTestSupport.h"

namespace sandtray::testing {
namespace {

using ::testing::HasSubstr;

// Sends engine objects, values and functions through LuaBridge in both directions, using the
// functions of objects.lua, which SetUp loads once the base class has opened the bridged state. A
// test calls a fixture function with CallFixture, then checks the returned Value and, where the
// script changes an object, the object itself. Tests that use the Lua stack directly pop what they
// push, and held functions are followed through the state's count of held references.
class LuaBridgeTest : public LuaTest {
 protected:
  void SetUp() override {
    LuaTest::SetUp();
    RunFixture("objects.lua");
  }
};

TEST_F(LuaBridgeTest, MembersOfATypeAndItsBasesAreReachable) {
  GameObject* go = GameObject::Create("Probe");
  const Value described = CallFixture("describe", {Value(go)});
  EXPECT_EQ(described, Value(ValueList{"Probe", true, true, true, "Probe", true}));

  EXPECT_EQ(CallFixture("rename", {Value(go), "Renamed"}), Value("Renamed"));
  EXPECT_EQ(go->name(), "Renamed");

  const Value placed = CallFixture("place", {Value(go), 1.5, -2, 4});
  EXPECT_EQ(placed, Value(ValueList{1.5, -2.0, 4.0, true}));
  EXPECT_EQ(go->transform()->position(), glm::vec3(1.5f, -2.0f, 4.0f));

  // The script gets only the object here, so the position (4, 5, 6) and the scale 2 come from the
  // script itself.
  EXPECT_EQ(CallFixture("place_plain", {Value(go)}), Value(5.0));
  EXPECT_EQ(go->transform()->position(), glm::vec3(4.0f, 5.0f, 6.0f));
  EXPECT_EQ(go->transform()->localScale(), glm::vec3(2.0f));

  const Value made = CallFixture("make", {"Child", Value(go)});
  // The cast gives null for a result of another type, and the ASSERT then ends the test before
  // child is dereferenced.
  auto* child = dynamic_cast<GameObject*>(made.AsObject());
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(child->name(), "Child");
  EXPECT_EQ(child->transform()->parent(), go->transform());
}

TEST_F(LuaBridgeTest, ADestroyedObjectReadsAsNullAndItsMembersRaise) {
  GameObject* go = GameObject::Create("Doomed");
  CallFixture("keep", {Value(go)});
  EXPECT_EQ(CallFixture("kept_is_null", {}), Value(false));
  EXPECT_EQ(CallFixture("same_as_kept", {Value(go)}), Value(true)) << "one object, one userdata";

  // Destroyed at once, with no frame run in between, so the script's kept handle has to read as
  // null on the very next call.
  Object::DestroyImmediate(go);
  EXPECT_EQ(CallFixture("kept_is_null", {}), Value(true));
  const struct {
    const char* function;
    const char* message;
  } uses[] = {{"call_kept", "GameObject.CompareTag: the object was destroyed"},
              {"read_kept", "GameObject.name: the object was destroyed"}};
  for (const auto& use : uses) {
    // Without this, a message logged by the previous use could satisfy the check for this one.
    logs.clear();
    bool ok = true;
    CallFixture(use.function, {}, &ok);
    EXPECT_FALSE(ok) << use.function;
    EXPECT_TRUE(Logged(LogType::Error, use.message)) << use.function;
  }
}

TEST_F(LuaBridgeTest, AFailedCallIsLoggedWithItsTracebackAndReportedAsFailure) {
  bool ok = true;
  CallFixture("fails", {}, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(Logged(LogType::Error, "scripted failure"));
  EXPECT_TRUE(Logged(LogType::Error, "stack traceback"));
  EXPECT_EQ(lua_gettop(L()), 0) << "nothing left on the stack";
}

TEST_F(LuaBridgeTest, ABehavioursFunctionIsCalledWithItsTable) {
  const LuaRef behaviour = Member("behaviour");
  ASSERT_TRUE(behaviour.Push(L()));
  lua_getfield(L(), -1, "Update");
  // The reference holds the function on its own, so both the function and the table below it can
  // be popped next.
  const LuaRef update(L(), -1);
  lua_pop(L(), 2);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(lua->Call(update, behaviour, "Update"));
  EXPECT_EQ(CallFixture("updates", {}), Value(3));
  EXPECT_FALSE(lua->Call(update, "Update")) << "without its table, self is nil";
  EXPECT_TRUE(Logged(LogType::Error, "Update: "));
  EXPECT_EQ(lua_gettop(L()), 0);
}

TEST_F(LuaBridgeTest, AHeldFunctionIsReleasedWhenTheNativeSideDropsIt) {
  ASSERT_TRUE(lua->DoString("return function(a, b) return a + b end", "adder", 1));
  // Taken while the function is only on the stack, so the bridge's own hold shows up as exactly
  // one more.
  const std::size_t before = lua->held_references();
  ValueFunction add = LuaBridge::Function(L(), -1);
  lua_pop(L(), 1);
  EXPECT_EQ(lua->held_references(), before + 1);
  const Value args[] = {2, 3};
  EXPECT_EQ(add(args), Value(5));
  // Both copies share one reference: the count stays at before + 1 until the last of them is set
  // to null.
  ValueFunction copy = add;
  add = nullptr;
  EXPECT_EQ(lua->held_references(), before + 1) << "a copy still holds it";
  copy = nullptr;
  EXPECT_EQ(lua->held_references(), before);
}

TEST_F(LuaBridgeTest, AFunctionOutlivingItsStateDoesNothingWhenCalled) {
  ASSERT_TRUE(lua->DoString("return function() return 1 end", "one", 1));
  ValueFunction one = LuaBridge::Function(L(), -1);
  const LuaRef held(L(), -1);
  lua_pop(L(), 1);
  {
    LuaState other(LuaLimits{});
    EXPECT_FALSE(other.Call(held));
    EXPECT_TRUE(Logged(LogType::Error, "belongs to another Lua state"));
  }
  // The fixture table's reference is dropped first, then the state is closed while one and held
  // still exist. TearDown resets lua again, which does nothing on an empty pointer.
  fixture.reset();
  lua.reset();
  EXPECT_TRUE(one({}).is_null());
  EXPECT_TRUE(Logged(LogType::Error, "closed"));
  EXPECT_FALSE(held.valid());
  one = nullptr;  // releasing touches nothing of the closed state
}

}  // namespace
}  // namespace sandtray::testing
