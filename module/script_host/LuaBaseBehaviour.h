#pragma once

#include <functional>
#include <memory>
#include <string>

#include "module/script_host/ILuaBridge.h"
#include "module/ui/UIBaseInit.h"

namespace sandtray {

// A screen component (UIBaseInit) whose logic lives in a Lua object: on creation it binds the script left by
// LuaUtils::Bridge (the object gets "CS", this component), and from then on forwards the engine's
// life-cycle calls to the object's functions of the same name, each with the object first.
//
// Creation (Awake, on an active object): the object is made, the functions "Awake", "Start",
// "OnEnable", "OnDisable", "Update", "FixedUpdate" and "OnDestroy" are looked up once through
// normal Lua indexing and cached (absent ones are skipped silently, and a function added later is
// not seen), then "Awake" runs. Subclasses look up their own functions after that, so an "Awake"
// may still add those. Destruction calls "OnDestroy", then Dispose. An error inside a forwarded
// function is logged with the script name and the frame goes on; a script that cannot be made
// leaves the component unbound (Mono() null) with the error logged (or raised by LuaUtils::AddL).
class LuaBaseBehaviour : public UIBaseInit, public ILuaBridge {
  SANDTRAY_TYPE(LuaBaseBehaviour, UIBaseInit)

 public:
  LuaBaseBehaviour() = default;

  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;

  const std::string& LuaName() const override { return m_luaName; }
  const LuaRef& LuaObj() const override { return m_luaObj; }
  Component* Mono() const override { return m_mono; }
  // Drops the cached functions (the subclass's first), clears the object's own fields (offering
  // engine objects found there to the unload registry) and releases the object.
  void Dispose() override;
  const std::string& CreationError() const override { return m_creationError; }

 protected:
  // Subclasses cache their own functions here (after "Awake" ran) and drop them in the other.
  virtual void CacheOwnFunctions() {}
  virtual void ClearOwnFunctions() {}

  LuaRef Lookup(const char* name) const;
  // Calls `fn(object)` (skipped when `fn` is empty).
  void CallLua(const LuaRef& fn) const;
  // Calls `fn(object, ...)` with the arguments `push` pushes (it returns their number).
  void CallLua(const LuaRef& fn, const std::function<int(lua_State*)>& push) const;

 private:
  std::shared_ptr<LuaState> m_env;  // keeps the environment of the Lua values below open
  LuaRef luaAwake, luaStart, luaOnEnable, luaOnDisable, luaUpdate, luaFixedUpdate, luaOnDestroy;
  std::string m_luaName;
  LuaRef m_luaObj;
  Component* m_mono = nullptr;
  std::string m_creationError;
  bool m_disposed = false;
};

}  // namespace sandtray
