#include "module/script_host/LuaUIRefreshObserver.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "module/script_host/LuaManager.h"
#include "module/script_host/LuaUtils.h"
#include "module/ui/UIBaseInit.h"
#include "module/ui/UIManager.h"
#include "platform/lua/LuaBridge.h"

namespace sandtray {
namespace {

std::vector<std::unique_ptr<LuaUIRefreshObserver>>& Bridges() {
  static std::vector<std::unique_ptr<LuaUIRefreshObserver>> bridges;
  return bridges;
}

// The bridge made for the table at `index`, or end.
auto FindBridge(lua_State* L, int index) {
  auto& bridges = Bridges();
  return std::find_if(bridges.begin(), bridges.end(), [&](const std::unique_ptr<LuaUIRefreshObserver>& b) {
    if (!b->table().valid() || b->table().state() != &LuaState::From(L)) return false;
    b->table().Push(L);
    const bool same = lua_rawequal(L, -1, index) != 0;
    lua_pop(L, 1);
    return same;
  });
}

// (table, name, previous, next, nextUI): calls table[name](table, previous, next, nextUI).
int CallObserver(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_gettable(L, 1);
  if (!lua_isfunction(L, -1)) {
    lua_pushfstring(L, "no such function %s", lua_tostring(L, 2));
    lua_error(L);
  }
  lua_pushvalue(L, 1);
  lua_pushvalue(L, 3);
  lua_pushvalue(L, 4);
  lua_pushvalue(L, 5);
  lua_call(L, 4, 0);
  return 0;
}

}  // namespace

LuaUIRefreshObserver::LuaUIRefreshObserver(LuaRef table) : m_table(std::move(table)) {
  if (LuaState* state = m_table.state()) m_env = LuaManager::EnvOf(state->L());
}

void LuaUIRefreshObserver::OnBeforeRefresh(const std::string& previous, const std::string& next, UIBaseInit* nextUI) {
  Call("OnBeforeRefresh", previous, next, nextUI);
}

void LuaUIRefreshObserver::OnAfterRefresh(const std::string& previous, const std::string& next, UIBaseInit* nextUI) {
  Call("OnAfterRefresh", previous, next, nextUI);
}

void LuaUIRefreshObserver::Call(const char* name, const std::string& previous, const std::string& next,
                                UIBaseInit* nextUI) {
  LuaState* state = m_table.state();
  if (state == nullptr) throw LuaScriptError(std::string(name) + ": the observer's Lua state is closed");
  lua_State* L = state->L();
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &CallObserver);
  m_table.Push(L);
  lua_pushstring(L, name);
  lua_pushlstring(L, previous.data(), previous.size());
  lua_pushlstring(L, next.data(), next.size());
  LuaBridge::PushObject(L, nextUI);
  std::string error;
  const bool ok = state->PCall(5, 0, &error);
  lua_settop(L, top);
  if (!ok) throw LuaScriptError(error);
}

void LuaUIRefreshObserver::Register(lua_State* L, int index) {
  index = lua_absindex(L, index);
  if (FindBridge(L, index) != Bridges().end()) return;
  Bridges().push_back(std::make_unique<LuaUIRefreshObserver>(LuaRef(L, index)));
  UIManager::RegisterUIRefreshObserver(Bridges().back().get());
}

void LuaUIRefreshObserver::UnRegister(lua_State* L, int index) {
  index = lua_absindex(L, index);
  auto found = FindBridge(L, index);
  if (found == Bridges().end()) return;
  UIManager::UnRegisterUIRefreshObserver(found->get());
  Bridges().erase(found);
}

void LuaUIRefreshObserver::Clear() {
  for (auto& b : Bridges()) UIManager::UnRegisterUIRefreshObserver(b.get());
  Bridges().clear();
}

}  // namespace sandtray
