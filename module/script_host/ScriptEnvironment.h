#pragma once

#include <string>

#include "platform/lua/LuaState.h"

namespace sandtray {

class Component;
class GameObject;
class Object;
struct TypeInfo;

// Where the Lua behaviours meet the script runtime: its environment, the script name left for a
// bridge component, the attachment of a bridge and the unload registry.
class ScriptEnvironment {
 public:
  static LuaState& Env();
  static const std::string& PendingLuaName();
  static Component* Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type);
  static void UnloadAsset(Object* obj);
  // Drops the environment; the next Env() makes a new one.
  static void Reset();
};

}  // namespace sandtray
