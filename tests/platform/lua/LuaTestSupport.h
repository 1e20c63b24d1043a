#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "platform/lua/LuaBridge.h"
#include "platform/lua/LuaState.h"
#include "tests/support/EngineFixture.h"

namespace sandtray {
// Values in test failures: what they hold, not their bytes.
inline void PrintTo(const Value& value, std::ostream* out) {
  switch (value.kind()) {
    case Value::Kind::Bool: *out << (value.AsBool() ? "true" : "false"); return;
    case Value::Kind::Int: *out << value.AsInt(); return;
    case Value::Kind::Double: *out << value.AsDouble(); return;
    case Value::Kind::String: *out << '"' << value.AsString() << '"'; return;
    case Value::Kind::List: {
      *out << '[';
      for (const Value& e : value.AsList()) {
        PrintTo(e, out);
        *out << ", ";
      }
      *out << ']';
      return;
    }
    case Value::Kind::Record: {
      *out << value.AsRecord().type << '{';
      for (auto& [name, field] : value.AsRecord().fields) {
        *out << name << '=';
        PrintTo(field, out);
        *out << ", ";
      }
      *out << '}';
      return;
    }
    default: *out << value.kind_name(); return;
  }
}
}  // namespace sandtray

namespace sandtray::testing {

// An engine with one bridged Lua state; scripts come from tests/platform/lua/scripts/.
class LuaTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    lua = std::make_unique<LuaState>(Limits());
    LuaBridge::Open(*lua);
  }
  void TearDown() override {
    lua.reset();
    EngineTest::TearDown();
  }
  virtual LuaLimits Limits() { return LuaLimits{}; }

  lua_State* L() const { return lua->L(); }
  // Runs the fixture `name` (a file of the scripts folder); it returns a table of test
  // functions, left on the stack's top by Load and fetched by Function.
  void RunFixture(const std::string& name) {
    const std::string code = ReadFile(std::filesystem::path(SANDTRAY_SOURCE_DIR) / "tests/platform/lua/scripts" / name);
    ASSERT_FALSE(code.empty()) << name;
    ASSERT_TRUE(lua->DoString(code, "@" + name, 1)) << name;
    fixture = LuaRef(L(), -1);
    lua_pop(L(), 1);
  }
  // The fixture's member `name`, held.
  LuaRef Member(const std::string& name) {
    fixture.Push(L());
    lua_getfield(L(), -1, name.c_str());
    LuaRef out(L(), -1);
    lua_pop(L(), 2);
    return out;
  }
  // Calls the fixture's function `name` with values; its first result, or null after failure
  // (`ok` says which).
  Value CallFixture(const std::string& name, std::initializer_list<Value> arguments, bool* ok = nullptr) {
    Value result;
    const std::vector<Value> args(arguments);
    const bool done = LuaBridge::Call(Member(name), args, &result, name);
    if (ok) *ok = done;
    return result;
  }

  std::unique_ptr<LuaState> lua;
  LuaRef fixture;
};

}  // namespace sandtray::testing
