#pragma once

#include <string>

#include "platform/scene/Behaviour.h"

namespace sandtray {

// A script binding placed in scene content: when it is created it attaches the Lua behaviour
// class named `luaBridge` (LuaBaseBehaviour when empty) to its own object, bound to the script
// `luaName`. A class name that names no Lua behaviour, or a script that cannot be bound, is an
// error of the content: it is logged and nothing is attached.
class LuaRunBehaviour : public Behaviour {
  SANDTRAY_TYPE(LuaRunBehaviour, Behaviour)

 public:
  LuaRunBehaviour() = default;

  void Awake() override;

  std::string luaName;
  std::string luaBridge;
};

}  // namespace sandtray
