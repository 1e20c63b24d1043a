#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Value.h"

namespace sandtray {

class Component;
class GameObject;
struct TypeInfo;

// The UI framework's way into the script host, which it does not build on: the script host
// installs a binder when its types register, and the framework's Lua operations (UIBaseInit's
// CreateL, AddL, GetL, GetPL, GetCL and their forms; the factory's Lua-screen branch) go through
// it. Without a binder those operations log an error naming the missing script host and give
// none.
//
// A Lua object crosses as a Value in whatever form the script host hands Lua objects across the
// type registry (null for none); the framework only stores and returns it. Lua behaviour classes
// are found by name through the type registry ("LuaBaseBehaviour" and the classes derived from
// it), never through their headers. Main thread only.
class UIScriptBinder {
 public:
  virtual ~UIScriptBinder() = default;

  // Whether `type` is a Lua behaviour class (LuaBaseBehaviour or a class derived from it).
  virtual bool IsLuaBehaviour(const TypeInfo& type) const = 0;
  // Attaches a component of the Lua behaviour class `type` to `go`, with the script `luaName`
  // put where its creation handler finds it (the script host's Bridge). Returns the component,
  // or null when none could be attached (the binder logs why).
  virtual Component* Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type) = 0;
  // Binds the script `luaName` to `go` with a component of `type` and returns its Lua object,
  // with the script host's checks (a type that is no Lua behaviour, an inactive object); those
  // raise their errors as exceptions, as the script host's own AddL does.
  virtual Value AddL(GameObject* go, const std::string& luaName, const TypeInfo& type) = 0;

  // The Lua behaviours on `go` itself, in component order.
  virtual std::vector<Component*> LuaBehaviours(const GameObject& go) const = 0;
  // The script module name a Lua behaviour was created with.
  virtual std::string LuaName(const Component& behaviour) const = 0;
  // The Lua object bound to a Lua behaviour (null when none).
  virtual Value LuaObj(const Component& behaviour) const = 0;
  // Whether reading "__base" from the behaviour's Lua object, and again from each table so
  // reached, meets a table whose "__name" equals `className`.
  virtual bool LuaClassChainHas(const Component& behaviour, const std::string& className) const = 0;

  // The installed binder, or null.
  static UIScriptBinder* Current() { return s_current.get(); }
  // Replaces the installed binder (null uninstalls) and returns the previous one, so that a
  // caller may put it back.
  static std::shared_ptr<UIScriptBinder> Install(std::shared_ptr<UIScriptBinder> binder) {
    std::swap(s_current, binder);
    return binder;
  }

 private:
  static inline std::shared_ptr<UIScriptBinder> s_current;
};

}  // namespace sandtray
