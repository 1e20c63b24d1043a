#pragma once

#include "module/script_host/LuaBaseBehaviour.h"
#include "module/ui/IUIRefresh.h"
#include "module/ui/IUIUnDestroy.h"
#include "platform/scene/Value.h"

namespace sandtray {

// A Lua behaviour on a screen: screen refreshes reach the object's "Refresh" with the data array
// the screen was opened with, and the object's "UnDestroy" tells whether a closed screen is hidden
// instead of destroyed.
class LuaUIBehaviour : public LuaBaseBehaviour, public IUIRefresh, public IUIUnDestroy {
  SANDTRAY_TYPE(LuaUIBehaviour, LuaBaseBehaviour)

 public:
  LuaUIBehaviour() = default;

  // Looks "Refresh" up again at every call and calls it with the object and `data`; then looks up
  // "UnDestroy" and keeps it.
  void Refresh(const ValueList& data) override;
  // What the kept "UnDestroy" returns, called without any argument (not even the object); false
  // before the first Refresh and when the object has none.
  bool UnDestroy() override;

 protected:
  void ClearOwnFunctions() override;

 private:
  LuaRef luaRefresh, luaUnDestroy;
};

}  // namespace sandtray
