#include "module/script_host/LuaUIBehaviour.h"

#include "platform/lua/LuaBridge.h"

namespace sandtray {

SANDTRAY_REGISTER(LuaUIBehaviour) {
  t.Method("Refresh", &LuaUIBehaviour::Refresh);
  t.Method("UnDestroy", &LuaUIBehaviour::UnDestroy);
}

void LuaUIBehaviour::Refresh(const ValueList& data) {
  luaRefresh = Lookup("Refresh");
  if (luaRefresh.valid()) {
    CallLua(luaRefresh, [&](lua_State* L) {
      LuaBridge::PushValue(L, Value(data));
      return 1;
    });
  }
  luaUnDestroy = Lookup("UnDestroy");
}

bool LuaUIBehaviour::UnDestroy() {
  LuaState* state = luaUnDestroy.state();
  if (state == nullptr) return false;
  lua_State* L = state->L();
  const int top = lua_gettop(L);
  luaUnDestroy.Push(L);
  bool result = false;
  if (state->PCall(0, 1, LuaName() + ".UnDestroy")) result = lua_toboolean(L, -1) != 0;
  lua_settop(L, top);
  return result;
}

void LuaUIBehaviour::ClearOwnFunctions() {
  luaRefresh.reset();
  luaUnDestroy.reset();
}

}  // namespace sandtray
