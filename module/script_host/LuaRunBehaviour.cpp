#include "module/script_host/LuaRunBehaviour.h"

#include <exception>

#include "module/script_host/LuaBaseBehaviour.h"
#include "module/script_host/LuaUtils.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

SANDTRAY_REGISTER(LuaRunBehaviour) {
  t.Field("luaName", &LuaRunBehaviour::luaName);
  t.Field("luaBridge", &LuaRunBehaviour::luaBridge);
}

void LuaRunBehaviour::Awake() {
  const TypeInfo* type =
      luaBridge.empty() ? &LuaBaseBehaviour::StaticType() : LuaUtils::FindBridgeType(luaBridge);
  if (type == nullptr) {
    Debug::LogError("LuaRunBehaviour on '" + gameObject()->name() + "': '" + luaBridge +
                    "' names no Lua behaviour class; the script " + luaName + " is not bound");
    return;
  }
  try {
    LuaUtils::AddL(gameObject(), luaName, *type);
  } catch (const std::exception& error) {
    Debug::LogError("LuaRunBehaviour on '" + gameObject()->name() + "': " + error.what());
  }
}

}  // namespace sandtray
