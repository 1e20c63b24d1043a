/*
 * Answers the interface framework's questions about Lua components by finding the ILuaBridge
 * behind a plain Component, and passes attachment on to LuaUtils. A component without a bridge
 * gives an empty answer: an empty name, a null Value or false. Lua objects leave as Values, so
 * callers need no Lua stack.
 */
#include "module/script_host/ScriptHostBinder.h"

#include "module/script_host/ILuaBridge.h"
#include "module/script_host/LuaBaseBehaviour.h"
#include "module/script_host/LuaUtils.h"
#include "platform/scene/GameObject.h"

namespace sandtray {
namespace {

const ILuaBridge* BridgeOf(const Component& c) { return dynamic_cast<const ILuaBridge*>(&c); }

// (object, className) -> whether the class chain holds it. Runs protected; a chain is at most
// 64 tables long (a loop in "__base" ends there).
int ChainHas(lua_State* L) {
  lua_pushvalue(L, 1);
  for (int depth = 0; depth < 64 && lua_istable(L, -1); ++depth) {
    lua_getfield(L, -1, "__name");
    const bool match = lua_type(L, -1) == LUA_TSTRING && lua_rawequal(L, -1, 2);
    lua_pop(L, 1);
    if (match) {
      lua_pushboolean(L, 1);
      return 1;
    }
    lua_getfield(L, -1, "__base");
    // Removes the table just checked from under its base, so one slot tracks the position. For an
    // object of class B with "__base" A, a search for A reads "B" at depth 0, moves to A and
    // matches at depth 1.
    lua_remove(L, -2);
  }
  lua_pushboolean(L, 0);
  return 1;
}

}  // namespace

// Judges the type alone, so it needs no component, whereas LuaBehaviours inspects the live ones.
bool ScriptHostBinder::IsLuaBehaviour(const TypeInfo& type) const { return type.IsA(LuaBaseBehaviour::StaticType()); }

Component* ScriptHostBinder::Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type) {
  return LuaUtils::Bridge(go, luaName, type);
}

Value ScriptHostBinder::AddL(GameObject* go, const std::string& luaName, const TypeInfo& type) {
  return LuaUtils::ToValue(LuaUtils::AddL(go, luaName, type));
}

std::vector<Component*> ScriptHostBinder::LuaBehaviours(const GameObject& go) const {
  std::vector<Component*> out;
  for (std::size_t i = 0; i < go.componentCount(); ++i) {
    Component* c = go.componentAt(i);
    if (Object::IsAlive(c) && BridgeOf(*c) != nullptr) out.push_back(c);
  }
  return out;
}

std::string ScriptHostBinder::LuaName(const Component& behaviour) const {
  const ILuaBridge* bridge = BridgeOf(behaviour);
  return bridge ? bridge->LuaName() : std::string();
}

Value ScriptHostBinder::LuaObj(const Component& behaviour) const {
  const ILuaBridge* bridge = BridgeOf(behaviour);
  return bridge ? LuaUtils::ToValue(bridge->LuaObj()) : Value();
}

bool ScriptHostBinder::LuaClassChainHas(const Component& behaviour, const std::string& className) const {
  const ILuaBridge* bridge = BridgeOf(behaviour);
  if (bridge == nullptr) return false;
  LuaState* state = bridge->LuaObj().state();
  if (state == nullptr) return false;
  lua_State* L = state->L();
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &ChainHas);
  bridge->LuaObj().Push(L);
  lua_pushlstring(L, className.data(), className.size());
  // A lookup that raises an error counts as not found.
  const bool found = state->PCall(2, 1, "GetPL") && lua_toboolean(L, -1);
  lua_settop(L, top);
  return found;
}

}  // namespace sandtray
