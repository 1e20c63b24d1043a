#pragma once

#include <map>
#include <string>

#include "platform/scene/Object.h"
#include "platform/scene/Value.h"

namespace sandtray {

class UIBaseInit;
struct TypeInfo;

// Makes one screen per screen name, keeps it in a pool for reuse, hides or destroys it when it is
// closed, and can redirect a screen name to another template (an alias). Owned by the UI manager.
//
// GetUI logs its trace lines ("rilan=====111>>>>" + name, "rilan=====222>>>>" + aliased name,
// "rilan=====333>>>>" + name, and "rilan=====444>>>>" + name for Lua screens) at information
// level. Main thread only.
class UIFactory {
 public:
  // Records `mapName` as the alias of `uiName` unless `uiName` already has one.
  void SetMapUI(const std::string& uiName, const std::string& mapName);
  // The alias of `uiName`, or `uiName` itself.
  std::string GetMapUI(const std::string& uiName) const;

  // The screen for `scriptName` (aliased): the pooled one while it and its object are alive,
  // else a new one. A Lua behaviour class `ui` (LuaBaseBehaviour or derived) makes the object
  // from the template of the aliased name and binds the script of that name through the script
  // host's binder; a native class makes it from the first template named after the class or one
  // of its base classes (down to UIBaseInit) and attaches a `ui` component (the template's own
  // when it has one). The object goes under the UI manager's root and the screen into the pool.
  // Null when no template exists (nothing is pooled). `data` is not used.
  UIBaseInit* GetUI(const TypeInfo& ui, const std::string& scriptName, const ValueList& data = {});
  // The pooled screen of the aliased name if it and its object are alive; a stale entry is
  // removed and null returned.
  UIBaseInit* GetUIFromPool(const std::string& scriptName, const ValueList& data = {});
  // Closes the screen of the aliased name: hidden and kept when its object has an IUIUnDestroy
  // component answering true, else destroyed (at once with `immediately`, else at the end of the
  // frame) and removed from the pool. A name not pooled logs "Delete UI Is Not Exist!! The UI
  // Is : <name>" at warning level.
  void DeleteUI(const std::string& scriptName, bool immediately = false, const ValueList& data = {});

  // Pool entries, live or stale (diagnostics and tests).
  std::size_t poolSize() const { return m_pool.size(); }

 private:
  UIBaseInit* MakeLuaScreen(const TypeInfo& ui, const std::string& name);
  UIBaseInit* MakeNativeScreen(const TypeInfo& ui);

  std::map<std::string, Ref<UIBaseInit>> m_pool;
  std::map<std::string, std::string> m_mapUI;
};

}  // namespace sandtray
