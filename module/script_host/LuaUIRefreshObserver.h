#pragma once

#include <memory>
#include <string>

#include "module/ui/IOnUIRefresh.h"
#include "platform/lua/LuaState.h"

namespace sandtray {

// Lets a plain Lua table observe the showing of state screens: OnBeforeRefresh and OnAfterRefresh
// call the table's functions of the same name with (table, previous, next, nextUI). A table
// without the function makes the call raise "no such function <name>"; an error inside the Lua
// function is raised as well (LuaScriptError), out of the UI manager's observer loop.
//
// Scripts register a table with UIManager.RegisterUIRefreshObserver(t) and remove it with
// UIManager.UnRegisterUIRefreshObserver(t): one bridge per table, kept while registered, so the
// same table finds its bridge again. Main thread only.
class LuaUIRefreshObserver : public IOnUIRefresh {
 public:
  explicit LuaUIRefreshObserver(LuaRef table);

  void OnBeforeRefresh(const std::string& previous, const std::string& next, UIBaseInit* nextUI) override;
  void OnAfterRefresh(const std::string& previous, const std::string& next, UIBaseInit* nextUI) override;

  const LuaRef& table() const { return m_table; }

  // The script forms: register or unregister the table at `index` of L (no-op for a table
  // registered twice or never).
  static void Register(lua_State* L, int index);
  static void UnRegister(lua_State* L, int index);
  // Drops every bridge made for scripts (their state went away).
  static void Clear();

 private:
  void Call(const char* name, const std::string& previous, const std::string& next, UIBaseInit* nextUI);

  std::shared_ptr<LuaState> m_env;  // keeps the table's environment open
  LuaRef m_table;
};

}  // namespace sandtray
