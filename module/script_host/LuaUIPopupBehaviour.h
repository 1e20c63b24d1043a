#pragma once

#include "module/script_host/LuaUIBehaviour.h"
#include "module/ui/IUIPopup.h"

namespace sandtray {

// A Lua screen opened as a popup; it adds nothing but that mark.
class LuaUIPopupBehaviour : public LuaUIBehaviour, public IUIPopup {
  SANDTRAY_TYPE(LuaUIPopupBehaviour, LuaUIBehaviour)

 public:
  LuaUIPopupBehaviour() = default;
};

}  // namespace sandtray
