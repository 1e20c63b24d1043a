// Calls across the Lua edge, with the instruction hook on as the product runs: native code
// calling 10,000 behaviour-like Update functions through LuaState::Call beside a raw
// lua_rawgeti + lua_pcall loop, and a script calling transform:SetPosition(x, y, z) through the
// generic bridge beside a hand-written lua_CFunction doing the same.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/BenchReport.h"
#include "bench/BenchSupport.h"
#include "platform/lua/LuaBridge.h"
#include "platform/lua/LuaState.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"

namespace sandtray {
namespace {

constexpr int kBehaviours = 10000;

// 10,000 tables each with an empty Update, as behaviours hold them.
std::vector<LuaRef> MakeUpdates(LuaState& lua) {
  lua.DoString(
      "local list = {} for i = 1, 10000 do local b = {} function b.Update() end list[i] = b end return list",
      "behaviours", 1);
  std::vector<LuaRef> updates;
  updates.reserve(kBehaviours);
  for (int i = 1; i <= kBehaviours; ++i) {
    lua_rawgeti(lua.L(), -1, i);
    lua_getfield(lua.L(), -1, "Update");
    updates.emplace_back(lua.L(), -1);
    lua_pop(lua.L(), 2);
  }
  lua_pop(lua.L(), 1);
  return updates;
}

void BM_LuaState_Call_10k_Updates(benchmark::State& state) {
  bench::BenchEngine engine;
  LuaState lua;
  const std::vector<LuaRef> updates = MakeUpdates(lua);
  for (auto _ : state)
    for (const LuaRef& update : updates)
      if (!lua.Call(update, "Update")) state.SkipWithError("an update failed");
}
BENCHMARK(BM_LuaState_Call_10k_Updates);

// The raw loop: registry references and lua_pcall with no message handler.
void BM_Raw_RawGetI_PCall_10k_Updates(benchmark::State& state) {
  bench::BenchEngine engine;
  LuaState lua;
  lua_State* L = lua.L();
  lua.DoString("local list = {} for i = 1, 10000 do local b = {} function b.Update() end list[i] = b end return list",
               "behaviours", 1);
  std::vector<int> refs;
  for (int i = 1; i <= kBehaviours; ++i) {
    lua_rawgeti(L, -1, i);
    lua_getfield(L, -1, "Update");
    refs.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  for (auto _ : state)
    for (int ref : refs) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
        lua_pop(L, 1);
        state.SkipWithError("an update failed");
      }
    }
}
BENCHMARK(BM_Raw_RawGetI_PCall_10k_Updates);

// The same script loop for both sides: 1,000 method calls on the object passed in.
const char* kBridgeLoop =
    "local t = ... return function() for i = 1, 1000 do t:SetPosition(i, 2.5, -1) end end";

void BM_Bridge_SetPosition_1k(benchmark::State& state) {
  bench::BenchEngine engine;
  LuaState lua;
  LuaBridge::Open(lua);
  Transform* transform = GameObject::Create("Moved")->transform();
  lua_State* L = lua.L();
  if (!lua.Load(kBridgeLoop, "loop")) return state.SkipWithError("loop did not compile");
  LuaBridge::PushObject(L, transform);
  lua.PCall(1, 1, "loop");
  const LuaRef loop(L, -1);
  lua_pop(L, 1);
  for (auto _ : state)
    if (!lua.Call(loop, "loop")) state.SkipWithError("the loop failed");
  if (transform->position().y != 2.5f) state.SkipWithError("the position was not set");
}
BENCHMARK(BM_Bridge_SetPosition_1k);

// What a binding written by hand for this one method does: check the handle and the three
// numbers, call the setter.
int HandSetPosition(lua_State* L) {
  auto* ref = static_cast<Ref<Transform>*>(luaL_checkudata(L, 1, "bench.Transform"));
  Transform* transform = ref->get();
  if (!transform) return luaL_error(L, "Transform.SetPosition: the object was destroyed");
  const float x = static_cast<float>(luaL_checknumber(L, 2));
  const float y = static_cast<float>(luaL_checknumber(L, 3));
  const float z = static_cast<float>(luaL_checknumber(L, 4));
  transform->SetPosition({x, y, z});
  return 0;
}

void BM_HandWritten_SetPosition_1k(benchmark::State& state) {
  bench::BenchEngine engine;
  LuaState lua;
  Transform* transform = GameObject::Create("Moved")->transform();
  lua_State* L = lua.L();
  if (!lua.Load(kBridgeLoop, "loop")) return state.SkipWithError("loop did not compile");
  new (lua_newuserdatauv(L, sizeof(Ref<Transform>), 0)) Ref<Transform>(transform);
  luaL_newmetatable(L, "bench.Transform");
  lua_newtable(L);
  lua_pushcfunction(L, &HandSetPosition);
  lua_setfield(L, -2, "SetPosition");
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, [](lua_State* L) -> int {
    static_cast<Ref<Transform>*>(lua_touserdata(L, 1))->~Ref<Transform>();
    return 0;
  });
  lua_setfield(L, -2, "__gc");
  lua_setmetatable(L, -2);
  lua.PCall(1, 1, "loop");
  const LuaRef loop(L, -1);
  lua_pop(L, 1);
  for (auto _ : state)
    if (!lua.Call(loop, "loop")) state.SkipWithError("the loop failed");
  if (transform->position().y != 2.5f) state.SkipWithError("the position was not set");
}
BENCHMARK(BM_HandWritten_SetPosition_1k);

}  // namespace
}  // namespace sandtray

int main(int argc, char** argv) {
  using sandtray::bench::Pair;
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  argc = static_cast<int>(args.size());
  args.push_back(nullptr);
  argv = args.data();
  return sandtray::bench::RunAndReport(
      argc, argv,
      {
          {"native → Lua: 10,000 empty Update functions through LuaState::Call", "BM_LuaState_Call_10k_Updates",
           "BM_Raw_RawGetI_PCall_10k_Updates", 1.3, "lua_rawgeti + lua_pcall over the same functions"},
          {"Lua → native: 1,000 transform:SetPosition(x, y, z) through the bridge", "BM_Bridge_SetPosition_1k",
           "BM_HandWritten_SetPosition_1k", 2.0, "a hand-written lua_CFunction doing the same, same loop"},
      });
}
