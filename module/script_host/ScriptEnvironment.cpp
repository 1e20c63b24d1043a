/*
 * Keeps one Lua state, made on demand with the LuaUtils script functions opened in it, and the
 * script name that Bridge leaves for the component it attaches.
 */
#include "module/script_host/ScriptEnvironment.h"

#include <memory>

#include "module/script_host/LuaUtils.h"
#include "platform/lua/LuaBridge.h"
#include "platform/scene/GameObject.h"

namespace sandtray {
namespace {
std::unique_ptr<LuaState> s_env;
std::string s_pending;
}  // namespace

LuaState& ScriptEnvironment::Env() {
  if (!s_env) {
    s_env = std::make_unique<LuaState>();
    LuaUtils::OpenScriptFunctions(*s_env);
  }
  return *s_env;
}

const std::string& ScriptEnvironment::PendingLuaName() { return s_pending; }

Component* ScriptEnvironment::Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type) {
  // Set before AddComponent, so that creation code run by it can read the name.
  s_pending = luaName;
  return go->AddComponent(type);
}

void ScriptEnvironment::UnloadAsset(Object*) {}

void ScriptEnvironment::Reset() { s_env.reset(); }

}  // namespace sandtray
