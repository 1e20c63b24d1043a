// The "rapidjson" module built into the product library: its registration as a preloaded module
// and what holds across Lua states. Its encoding and decoding are covered by rapidjson_spec.lua,
// which busted runs on the loadable build of the same source.
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <lua.hpp>

#include "platform/lua/json/LuaRapidJson.h"

namespace sandtray {
namespace {

using StatePtr = std::unique_ptr<lua_State, decltype(&lua_close)>;

StatePtr NewState() {
  StatePtr state(luaL_newstate(), &lua_close);
  luaL_openlibs(state.get());
  PreloadRapidJson(state.get());
  return state;
}

// Runs `chunk` and returns its first result as text; fails the test on a Lua error.
std::string RunChunk(lua_State* L, const char* chunk) {
  if (luaL_dostring(L, chunk) != LUA_OK) {
    ADD_FAILURE() << lua_tostring(L, -1);
    lua_settop(L, 0);
    return {};
  }
  std::string result = lua_isstring(L, -1) ? lua_tostring(L, -1) : luaL_typename(L, -1);
  lua_settop(L, 0);
  return result;
}

TEST(LuaRapidJson, RequireOpensTheBuiltInModule) {
  StatePtr state = NewState();
  lua_State* L = state.get();
  lua_getfield(L, LUA_REGISTRYINDEX, LUA_PRELOAD_TABLE);
  lua_getfield(L, -1, "rapidjson");
  EXPECT_EQ(lua_tocfunction(L, -1), &luaopen_rapidjson);
  lua_settop(L, 0);

  EXPECT_EQ(RunChunk(L, "local j = require 'rapidjson'; return j._NAME"), "rapidjson");
  EXPECT_EQ(RunChunk(L, "return tostring(require 'rapidjson' == require 'rapidjson')"), "true");
  EXPECT_EQ(RunChunk(L, "local j = require 'rapidjson'; return j.encode(j.decode('{\"a\":[1,2.5,null]}'))"),
            "{\"a\":[1,2.5,null]}");
}

TEST(LuaRapidJson, NullIsTheSameInEveryState) {
  StatePtr first = NewState();
  StatePtr second = NewState();
  for (lua_State* L : {first.get(), second.get()}) {
    ASSERT_EQ(luaL_dostring(L, "json = require 'rapidjson'"), LUA_OK) << lua_tostring(L, -1);
  }

  // The null that one state decoded is the other's rapidjson.null and encodes there as null.
  ASSERT_EQ(luaL_dostring(first.get(), "return json.decode('null')"), LUA_OK);
  ASSERT_EQ(lua_type(first.get(), -1), LUA_TLIGHTUSERDATA);
  void* decoded = lua_touserdata(first.get(), -1);

  lua_State* L = second.get();
  lua_getglobal(L, "json");
  lua_getfield(L, -1, "null");
  EXPECT_EQ(lua_touserdata(L, -1), decoded);
  lua_settop(L, 0);
  lua_pushlightuserdata(L, decoded);
  lua_setglobal(L, "fromFirst");
  EXPECT_EQ(RunChunk(L, "return json.encode({fromFirst, json.null})"), "[null,null]");
  EXPECT_EQ(RunChunk(L, "return tostring(fromFirst == json.null)"), "true");
}

// The library's Lua unwinds errors as C++ exceptions (the loadable module runs under longjmp):
// refusals raised deep inside the encoder, and decode failures, leave the module usable.
TEST(LuaRapidJson, RefusalsLeaveTheBuiltInModuleWorking) {
  StatePtr state = NewState();
  lua_State* L = state.get();
  ASSERT_EQ(luaL_dostring(L, R"(
    json = require 'rapidjson'
    deep = {} local t = deep for _ = 1, 600 do t[1] = {} t = t[1] end
    loop = {a = {}} loop.a.b = loop
  )"),
            LUA_OK);
  const std::pair<const char*, const char*> refused[] = {
      {"json.encode({x = {print}})", "cannot encode a function at x[1]"},
      {"json.encode(loop)", "cannot encode a table that contains itself at a.b"},
      {"json.encode(deep)", "nested deeper than 512 levels"},
      {"json.encode({0/0}, {sort_keys = true, pretty = true})", "cannot encode NaN at [1]"},
      {"error(select(2, json.decode(string.rep('[', 600))))", "nested deeper than 512 levels (line 1, column 513)"},
      {"error(select(2, json.decode('{\"a\": }')))", "Invalid value. (line 1, column 7)"},
  };
  for (const auto& [code, fragment] : refused) {
    const std::string chunk = std::string("local ok, e = pcall(function() ") + code + " end) return tostring(e)";
    EXPECT_NE(RunChunk(L, chunk.c_str()).find(fragment), std::string::npos) << code;
    EXPECT_EQ(RunChunk(L, "return json.encode(json.decode('[1,{\"k\":[true]}]'))"), "[1,{\"k\":[true]}]") << code;
  }
}

}  // namespace
}  // namespace sandtray
