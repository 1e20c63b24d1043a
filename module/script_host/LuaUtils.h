#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <lua.hpp>

#include "platform/lua/LuaState.h"
#include "platform/scene/TypeDeclare.h"
#include "platform/scene/Value.h"

namespace sandtray {

class Component;
class GameObject;
class ILuaBridge;
class Object;
struct TypeInfo;

// An error of the script contract (a module that is not a class, a type that is no Lua
// behaviour, a hidden object): raised to native callers as this exception and to scripts as a
// Lua error with the same text.
class LuaScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Binding scripts to scene objects, with the checks of the script contract.
//
// A behaviour module returns a class table whose "new" (called without arguments) returns the
// object table; the object gets the field "CS", its component. Main thread only.
class LuaUtils {
  SANDTRAY_STATIC_TYPE(LuaUtils)

 public:
  static constexpr const char* kNotAClassError = "lua脚本必须按照面向对象标准写法, 具体请参照其他脚本";
  static constexpr const char* kNotABridgeError = "传入的type类型必须实现ILuaBridge接口!!!!";
  static constexpr const char* kHiddenObjectError =
      "添加的go对象不能是隐藏状态, 否则无法执行Awake, 不能正常初始化lua脚本!!!!";

  // Requires the module `luaName` in the script environment, makes an object of the class it
  // returns and stores `obj` in its "CS" field. Throws LuaScriptError when the module is missing
  // or fails, is not a class table, or its "new" is missing or returns no table.
  static LuaRef RunScript(const std::string& luaName, Object* obj);
  // A new scene object "Lua: <luaName>" with a LuaBaseBehaviour (or `type`) bound to the script.
  static LuaRef RunScript(const std::string& luaName);
  static LuaRef RunScript(const std::string& luaName, const TypeInfo& type);
  static LuaRef RunScript(GameObject* go, const std::string& luaName, const TypeInfo& type);
  // Attaches a Lua behaviour of `type` (LuaBaseBehaviour by default) bound to `luaName` and
  // returns its Lua object. Throws LuaScriptError when `type` is no Lua behaviour (the component
  // stays attached) or `go` is inactive (the component stays attached, unbound), and the script's
  // own error when making the object failed.
  static LuaRef AddL(GameObject* go, const std::string& luaName);
  static LuaRef AddL(GameObject* go, const std::string& luaName, const TypeInfo& type);
  // True when `o` is absent or a destroyed engine object.
  static bool IsNull(const Value& o);

  // --- for the Lua behaviours ------------------------------------------------------------------
  // The script environment (made on first use). Code that keeps Lua values of it across frames
  // keeps LuaManager::LuaEnv() too, so that it stays open while they are used.
  static LuaState& Env();
  // The script name left for the bridge component being created.
  static const std::string& PendingLuaName();
  // Leaves `luaName` for the creation handler and attaches a component of `type` to `go`. Null
  // when `type` is not a component.
  static Component* Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type);
  // A component's ILuaBridge, or null.
  static ILuaBridge* BridgeOf(Component* component);
  // The Lua behaviour type named `name` (a registered type implementing ILuaBridge), or null.
  static const TypeInfo* FindBridgeType(std::string_view name);

  // The function `name` of `object` through normal Lua indexing (its class as fallback), or an
  // empty reference when there is none (an error while looking is logged).
  static LuaRef Lookup(const LuaRef& object, const char* name);
  // Calls `fn(object, ...)` protected; `push` pushes the further arguments onto L and returns
  // their number. Errors are logged with `context` and give false. An empty `fn` is skipped (true).
  static bool CallWith(const LuaRef& fn, const LuaRef& object, std::string_view context,
                       const std::function<int(lua_State*)>& push = {});
  // Clears every field stored in `object` itself (not its class's); live engine objects among the
  // values are offered to the unload registry.
  static void ClearFields(const LuaRef& object);
  // The Lua object as a Value that crosses the type registry by reference (null when empty).
  static Value ToValue(const LuaRef& object);
  // Offers an engine object to the unload registry (unloaded when its type was registered).
  static void UnloadAsset(Object* obj);

  // Installs the table-returning operations into the scripts' LuaUtils table (RunScript, AddL
  // return Lua objects, which the type registry's values cannot carry).
  static void OpenScriptFunctions(LuaState& state);

  // Creation errors of bridge components made outside AddL are logged; inside AddL they are
  // raised by AddL instead. Used by the creation handlers.
  static void ReportCreationError(const std::string& error);
};

}  // namespace sandtray
