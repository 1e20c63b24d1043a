#pragma once

#include <any>

#include "module/script_host/LuaBaseBehaviour.h"

namespace sandtray {

// A Lua behaviour on a cell of a recycling scroll list. The list binds a cell by sending its
// object the message "ScrollCellIndex" (the row index) or "ScrollCellContent" (the row's data
// item); they reach the object's functions of the same name after the object.
class LuaLoopScrollViewBehaviour : public LuaBaseBehaviour {
  SANDTRAY_TYPE(LuaLoopScrollViewBehaviour, LuaBaseBehaviour)

 public:
  LuaLoopScrollViewBehaviour() = default;

  void ScrollCellIndex(int index);
  // The item may be a Value, a text, a number, a bool or an engine object; anything else reaches
  // the script as nil.
  void ScrollCellContent(const std::any& item);

  void OnDestroy() override;

 protected:
  void CacheOwnFunctions() override;
  void ClearOwnFunctions() override;

 private:
  LuaRef luaScrollCellIndex, luaScrollCellContent;
};

}  // namespace sandtray
