#pragma once

#include "module/script_host/LuaUIBehaviour.h"
#include "module/ui/IUIState.h"

namespace sandtray {

// A Lua screen opened as a full-screen state; it adds nothing but that mark.
class LuaUIStateBehaviour : public LuaUIBehaviour, public IUIState {
  SANDTRAY_TYPE(LuaUIStateBehaviour, LuaUIBehaviour)

 public:
  LuaUIStateBehaviour() = default;
};

}  // namespace sandtray
