#include "module/script_host/LuaBaseBehaviour.h"

#include <exception>

#include "module/script_host/LuaManager.h"
#include "module/script_host/LuaUtils.h"

namespace sandtray {

SANDTRAY_REGISTER(LuaBaseBehaviour) {
  t.Property("LuaName", [](const LuaBaseBehaviour& b) { return b.LuaName(); });
  t.Property("LuaObj", [](const LuaBaseBehaviour& b) { return LuaUtils::ToValue(b.LuaObj()); });
  t.Property("Mono", [](const LuaBaseBehaviour& b) { return b.Mono(); });
  t.Method("Dispose", &LuaBaseBehaviour::Dispose);
}

void LuaBaseBehaviour::Awake() {
  m_luaName = LuaUtils::PendingLuaName();
  m_env = LuaManager::LuaEnv();
  try {
    m_luaObj = LuaUtils::RunScript(m_luaName, this);
  } catch (const std::exception& error) {
    m_creationError = error.what();
    LuaUtils::ReportCreationError(m_luaName + ": " + m_creationError);
    return;
  }
  m_mono = this;
  luaAwake = Lookup("Awake");
  luaStart = Lookup("Start");
  luaOnEnable = Lookup("OnEnable");
  luaOnDisable = Lookup("OnDisable");
  luaUpdate = Lookup("Update");
  luaFixedUpdate = Lookup("FixedUpdate");
  luaOnDestroy = Lookup("OnDestroy");
  CallLua(luaAwake);
  CacheOwnFunctions();
}

void LuaBaseBehaviour::OnEnable() { CallLua(luaOnEnable); }
void LuaBaseBehaviour::Start() { CallLua(luaStart); }
void LuaBaseBehaviour::Update() { CallLua(luaUpdate); }
void LuaBaseBehaviour::FixedUpdate() { CallLua(luaFixedUpdate); }
void LuaBaseBehaviour::OnDisable() { CallLua(luaOnDisable); }

void LuaBaseBehaviour::OnDestroy() {
  CallLua(luaOnDestroy);
  Dispose();
}

void LuaBaseBehaviour::Dispose() {
  if (m_disposed) return;
  m_disposed = true;
  ClearOwnFunctions();
  for (LuaRef* fn : {&luaAwake, &luaStart, &luaOnEnable, &luaOnDisable, &luaUpdate, &luaFixedUpdate, &luaOnDestroy})
    fn->reset();
  LuaUtils::ClearFields(m_luaObj);
  m_luaObj.reset();
  m_env.reset();
}

LuaRef LuaBaseBehaviour::Lookup(const char* name) const { return LuaUtils::Lookup(m_luaObj, name); }

void LuaBaseBehaviour::CallLua(const LuaRef& fn) const {
  if (LuaState* state = fn.state()) state->Call(fn, m_luaObj, m_luaName);
}

void LuaBaseBehaviour::CallLua(const LuaRef& fn, const std::function<int(lua_State*)>& push) const {
  LuaUtils::CallWith(fn, m_luaObj, m_luaName, push);
}

}  // namespace sandtray
