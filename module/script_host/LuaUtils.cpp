/*
 * Binds Lua modules to scene components and gives scripts the same operations, with native
 * exceptions turned into Lua errors. AddL attaches a component through Bridge and returns the Lua
 * object found on it; the RunScript forms that take a type or only a name end there too, while the
 * form taking an object builds the Lua table itself through MakeObject. AddL and
 * ReportCreationError share s_addLDepth, which decides whether a creation failure is raised or
 * logged. The methods that work on the Lua stack put back the top they found, and they take any
 * reference they return before doing so.
 */
#include "module/script_host/LuaUtils.h"

#include <utility>
#include <vector>

#include "module/script_host/ILuaBridge.h"
#include "module/script_host/LuaBaseBehaviour.h"
#include "module/script_host/LuaUIRefreshObserver.h"
#include "module/ui/UIManager.h"
#include "module/script_host/LuaManager.h"
#include "platform/lua/LuaBridge.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {
namespace {

// AddL calls in progress: creation errors inside them are raised by AddL, not logged.
int s_addLDepth = 0;

// Raises the text on the top of the stack (outside any scope holding C++ objects).
[[noreturn]] void Raise(lua_State* L) {
  lua_error(L);
  // lua_error does not return; the abort keeps the noreturn promise for the compiler.
  std::abort();
}

// Makes the Lua object: (luaName, component) -> object. Runs protected.
int MakeObject(lua_State* L) {
  lua_getglobal(L, "require");
  lua_pushvalue(L, 1);
  lua_call(L, 1, 1);  // only the module's value; require's loader data is not part of the contract
  if (!lua_istable(L, -1)) {
    lua_pushstring(L, LuaUtils::kNotAClassError);
    Raise(L);
  }
  const int cls = lua_gettop(L);
  // Plain indexing honours metatables, so a class may inherit "new" from its base.
  lua_getfield(L, cls, "new");
  if (lua_isnil(L, -1)) {
    lua_pushfstring(L, "%s: the class table has no function 'new'", lua_tostring(L, 1));
    Raise(L);
  }
  // The class is not passed either, so a "new" declared with a colon sees nil as self.
  lua_call(L, 0, 1);
  if (!lua_istable(L, -1)) {
    lua_pushfstring(L, "%s: 'new' returned %s, not an object table", lua_tostring(L, 1), luaL_typename(L, -1));
    Raise(L);
  }
  // "CS" is set only after "new" has returned, so a constructor cannot read its component yet.
  LuaBridge::PushObject(L, static_cast<Object*>(lua_touserdata(L, 2)));
  lua_setfield(L, -2, "CS");
  return 1;
}

// (object, name) -> object[name] through normal indexing. Runs protected.
int GetField(lua_State* L) {
  // The key is on top of the stack; lua_gettable replaces it with the value, which becomes the
  // result. An "__index" handler may raise here, hence the protected call in Lookup.
  lua_gettable(L, 1);
  return 1;
}

// The type argument of the script forms: a type table (it reads as its name) or a type name.
const TypeInfo& TypeArgument(lua_State* L, int index, const char* function) {
  if (lua_isnoneornil(L, index)) return LuaBaseBehaviour::StaticType();
  std::string name;
  // Testing the exact type keeps numbers out, which lua_tostring would otherwise accept and
  // convert in place.
  if (lua_type(L, index) == LUA_TSTRING) {
    name = lua_tostring(L, index);
  } else if (lua_istable(L, index)) {
    lua_getfield(L, index, "__typename");
    // Copied into the string before the pop, because Lua guarantees the pointer only while the
    // value is still reachable.
    if (const char* n = lua_tostring(L, -1)) name = n;
    lua_pop(L, 1);
  }
  if (name.empty())
    throw LuaScriptError(std::string("LuaUtils.") + function + ": expected a type or a type name, got " +
                         luaL_typename(L, index));
  const TypeInfo* type = TypeRegistry::Find(name);
  if (type == nullptr) throw LuaScriptError(std::string("LuaUtils.") + function + ": no registered type '" + name + "'");
  return *type;
}

// Accepts real strings only: a number such as 5 is refused although Lua could convert it.
std::string TextArgument(lua_State* L, int index, const char* function) {
  if (lua_type(L, index) != LUA_TSTRING)
    throw LuaScriptError(std::string("LuaUtils.") + function + ": argument " + std::to_string(index) +
                         ": expected text, got " + luaL_typename(L, index));
  return lua_tostring(L, index);
}

// The cast of a null pointer is null, so a missing object and an engine object of another kind,
// such as a component, end in the same error.
GameObject* ObjectArgument(lua_State* L, int index, const char* function) {
  auto* go = dynamic_cast<GameObject*>(LuaBridge::ToObject(L, index));
  if (go == nullptr)
    throw LuaScriptError(std::string("LuaUtils.") + function + ": argument " + std::to_string(index) +
                         ": expected a live GameObject, got " +
                         (LuaBridge::IsNull(L, index) ? std::string("null") : luaL_typename(L, index)));
  return go;
}

// Runs `call` (which returns the Lua object) and pushes its result; a native error becomes a Lua
// error with its text.
template <class Call>
int Scripted(lua_State* L, Call&& call) {
  bool failed = false;
  {
    try {
      LuaRef object = call();
      object.Push(L);
    } catch (const std::exception& error) {
      // The text is copied to the Lua stack here because the exception ends with this handler.
      lua_pushstring(L, error.what());
      failed = true;
    }
  }
  // Raised only after the reference and the exception are gone: lua_error may leave by a long
  // jump, which would skip their destructors.
  if (failed) Raise(L);
  return 1;
}

// RunScript(luaName), RunScript(luaName, component), RunScript(luaName, type),
// RunScript(go, luaName, type).
int ScriptRunScript(lua_State* L) {
  return Scripted(L, [L] {
    // The first argument picks the form: anything but a string must be the scene object, with the
    // name and the optional type after it.
    if (lua_type(L, 1) != LUA_TSTRING) {
      GameObject* go = ObjectArgument(L, 1, "RunScript");
      return LuaUtils::RunScript(go, TextArgument(L, 2, "RunScript"), TypeArgument(L, 3, "RunScript"));
    }
    const std::string luaName = lua_tostring(L, 1);
    // Asks for the handle's type before its object, so a handle to a destroyed object gets its own
    // error instead of being read as a type argument.
    if (LuaBridge::HandleType(L, 2) != nullptr) {
      Object* obj = LuaBridge::ToObject(L, 2);
      if (obj == nullptr) throw LuaScriptError("LuaUtils.RunScript: argument 2: the object was destroyed");
      return LuaUtils::RunScript(luaName, obj);
    }
    return LuaUtils::RunScript(luaName, TypeArgument(L, 2, "RunScript"));
  });
}

// AddL(go, luaName [, type]).
int ScriptAddL(lua_State* L) {
  return Scripted(L, [L] {
    GameObject* go = ObjectArgument(L, 1, "AddL");
    return LuaUtils::AddL(go, TextArgument(L, 2, "AddL"), TypeArgument(L, 3, "AddL"));
  });
}

// UIManager.RegisterUIRefreshObserver(t) and UnRegisterUIRefreshObserver(t) for Lua tables.
template <void (*F)(lua_State*, int)>
int ScriptObserver(lua_State* L) {
  // May raise straight away, since no C++ object with a destructor is alive in this function.
  luaL_checktype(L, 1, LUA_TTABLE);
  F(L, 1);
  return 0;
}

int ScriptIsNull(lua_State* L) {
  lua_pushboolean(L, LuaBridge::IsNull(L, 1));
  return 1;
}

}  // namespace

void LuaUtils::OpenScriptFunctions(LuaState& state) {
  lua_State* L = state.L();
  LuaBridge::Open(state);
  LuaBridge::PushType(L, LuaUtils::StaticType());
  for (auto [name, fn] : {std::pair<const char*, lua_CFunction>{"RunScript", &ScriptRunScript},
                          {"AddL", &ScriptAddL}, {"IsNull", &ScriptIsNull}}) {
    // The type table sits at -3 below the name and the function. The raw set skips its metamethods
    // and pops those two, leaving the table on top for the next entry.
    lua_pushstring(L, name);
    lua_pushcfunction(L, fn);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
  LuaBridge::PushType(L, UIManager::StaticType());
  for (auto [name, fn] :
       {std::pair<const char*, lua_CFunction>{"RegisterUIRefreshObserver", &ScriptObserver<&LuaUIRefreshObserver::Register>},
        {"UnRegisterUIRefreshObserver", &ScriptObserver<&LuaUIRefreshObserver::UnRegister>}}) {
    lua_pushstring(L, name);
    lua_pushcfunction(L, fn);
    lua_rawset(L, -3);
  }
  lua_pop(L, 1);
}

SANDTRAY_REGISTER(LuaUtils) {
  // RunScript and AddL return Lua objects; scripts reach them through OpenScriptFunctions.
  t.StaticMethod("IsNull", &LuaUtils::IsNull);
}

LuaState& LuaUtils::Env() { return *LuaManager::LuaEnv(); }

const std::string& LuaUtils::PendingLuaName() { return LuaManager::BridgeLuaName(); }

Component* LuaUtils::Bridge(GameObject* go, const std::string& luaName, const TypeInfo& type) {
  return LuaManager::Bridge(go, luaName, type);
}

void LuaUtils::UnloadAsset(Object* obj) { LuaManager::UnloadAsset(obj); }

// A null component gives null, which lets AddL report a type that is no component and a component
// without a bridge with one test.
ILuaBridge* LuaUtils::BridgeOf(Component* component) { return dynamic_cast<ILuaBridge*>(component); }

// Walks from the type itself up through its bases, so LuaBaseRequest matches at once and
// LuaUIStateBehaviour is reached by way of LuaUIBehaviour. The type found by name is returned, not
// the base that matched.
const TypeInfo* LuaUtils::FindBridgeType(std::string_view name) {
  const TypeInfo* type = TypeRegistry::Find(name);
  if (type == nullptr || !type->is_component) return nullptr;
  // Every Lua-backed component type derives from one of the two bridge bases.
  for (const TypeInfo* t = type; t; t = t->base)
    if (t->name == "LuaBaseBehaviour" || t->name == "LuaBaseRequest") return type;
  return nullptr;
}

// Builds the table without attaching anything. MakeObject runs under PCall so that a failing
// require or "new" comes back as text, which is thrown once the stack is restored.
LuaRef LuaUtils::RunScript(const std::string& luaName, Object* obj) {
  LuaState& env = Env();
  lua_State* L = env.L();
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &MakeObject);
  lua_pushlstring(L, luaName.data(), luaName.size());
  // Passed as an Object pointer because MakeObject casts it back to exactly that type; a void
  // pointer made from another class might not convert back correctly.
  lua_pushlightuserdata(L, obj);
  std::string error;
  if (!env.PCall(2, 1, &error)) {
    lua_settop(L, top);
    throw LuaScriptError(error);
  }
  // The reference must be taken before the stack is cut back, while the object is still at the
  // top.
  LuaRef object(L, -1);
  lua_settop(L, top);
  return object;
}

LuaRef LuaUtils::RunScript(const std::string& luaName) { return RunScript(luaName, LuaBaseBehaviour::StaticType()); }

LuaRef LuaUtils::RunScript(const std::string& luaName, const TypeInfo& type) {
  return AddL(GameObject::Create("Lua: " + luaName), luaName, type);
}

LuaRef LuaUtils::RunScript(GameObject* go, const std::string& luaName, const TypeInfo& type) {
  return AddL(go, luaName, type);
}

LuaRef LuaUtils::AddL(GameObject* go, const std::string& luaName) {
  return AddL(go, luaName, LuaBaseBehaviour::StaticType());
}

// Returns the Lua object only when the bridge really has one. The checks after Bridge run in
// order: no bridge at all, then an error recorded while making the object, and last an inactive
// scene object, which is what remains when there is neither object nor error.
LuaRef LuaUtils::AddL(GameObject* go, const std::string& luaName, const TypeInfo& type) {
  if (go == nullptr || !Object::IsAlive(go)) throw LuaScriptError("LuaUtils.AddL: the scene object is null or destroyed");
  // A counter and not a flag, because a script being created may call AddL itself: the depth goes
  // 1, 2, 1, and the inner return does not switch logging back on for the outer call.
  ++s_addLDepth;
  Component* component = nullptr;
  try {
    component = Bridge(go, luaName, type);
  } catch (...) {
    // Without this step on the failing path, later creation errors outside AddL would never be
    // logged.
    --s_addLDepth;
    throw;
  }
  --s_addLDepth;
  ILuaBridge* bridge = BridgeOf(component);
  if (bridge == nullptr) throw LuaScriptError(kNotABridgeError);
  if (bridge->Mono() == nullptr) {
    if (!bridge->CreationError().empty()) throw LuaScriptError(bridge->CreationError());
    throw LuaScriptError(kHiddenObjectError);
  }
  return bridge->LuaObj();
}

void LuaUtils::ReportCreationError(const std::string& error) {
  if (s_addLDepth == 0) Debug::LogError(error);
}

bool LuaUtils::IsNull(const Value& o) { return o.is_null(); }

// The pushed copy is popped only after the Value has been made from it.
Value LuaUtils::ToValue(const LuaRef& object) {
  LuaState* state = object.state();
  if (state == nullptr) return Value();
  lua_State* L = state->L();
  object.Push(L);
  Value value = LuaBridge::Reference(L, -1);
  lua_pop(L, 1);
  return value;
}

LuaRef LuaUtils::Lookup(const LuaRef& object, const char* name) {
  LuaState* state = object.state();
  if (state == nullptr) return {};
  lua_State* L = state->L();
  const int top = lua_gettop(L);
  lua_pushcfunction(L, &GetField);
  object.Push(L);
  lua_pushstring(L, name);
  LuaRef found;
  // A field that exists but is no function gives an empty reference without a log entry; only a
  // failing lookup is logged.
  if (state->PCall(2, 1, std::string("looking up '") + name + "'") && lua_isfunction(L, -1)) found = LuaRef(L, -1);
  lua_settop(L, top);
  return found;
}

bool LuaUtils::CallWith(const LuaRef& fn, const LuaRef& object, std::string_view context,
                        const std::function<int(lua_State*)>& push) {
  // Optional handlers may therefore be called unchecked: a missing one counts as success.
  if (!fn.valid()) return true;
  LuaState* state = fn.state();
  lua_State* L = state->L();
  const int top = lua_gettop(L);
  fn.Push(L);
  object.Push(L);
  const int extra = push ? push(L) : 0;
  // The object goes first, as self. If `push` adds 2 values, the call has 3 arguments; results are
  // discarded.
  const bool ok = state->PCall(1 + extra, 0, context);
  lua_settop(L, top);
  return ok;
}

// Works in two passes: the fields are emptied first while live engine objects are collected, then
// those are offered for unloading. An object stored under two fields is collected twice, so each
// reference is tested again before use.
void LuaUtils::ClearFields(const LuaRef& object) {
  LuaState* state = object.state();
  if (state == nullptr || object.type() != LUA_TTABLE) return;
  lua_State* L = state->L();
  const int top = lua_gettop(L);
  object.Push(L);
  const int table = lua_gettop(L);
  std::vector<Ref<Object>> held;
  // Clearing existing fields during the traversal is allowed.
  lua_pushnil(L);
  // lua_next needs the previous key on top. The value is popped, a copy of the key is pushed with
  // nil, and the raw set takes those two, leaving the original key for the next step. Being raw,
  // it does not run "__newindex".
  while (lua_next(L, table) != 0) {
    if (Object* o = LuaBridge::ToObject(L, -1)) held.emplace_back(o);
    lua_pop(L, 1);
    lua_pushvalue(L, -1);
    lua_pushnil(L);
    lua_rawset(L, table);
  }
  lua_settop(L, top);
  for (const Ref<Object>& o : held)
    if (o) UnloadAsset(o.get());
}

}  // namespace sandtray
