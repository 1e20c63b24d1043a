#pragma once

#include <span>
#include <string_view>

#include <lua.hpp>

#include "platform/lua/LuaState.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/scene/Value.h"

namespace sandtray {

// Exposes every type of the type registry to the scripts of one LuaState, generated from the
// registry (nothing is written per type).
//
// What scripts see:
//   - Engine objects are userdata holding a weak handle. Members of the object's type and of
//     its bases: `obj.name`, `obj.name = v` (properties and fields with a value form),
//     `obj:Method(...)`, events as `obj.onClick:AddListener(fn)` (returns a token) and
//     `obj.onClick:RemoveListener(fn or token)`. One object is one userdata (the same value each
//     time it is pushed while a script holds it), so `==` and table keys work.
//   - A destroyed object's userdata stays, reading as null: `sandtray.IsNull(obj)` is true, and
//     any member use raises "Type.member: the object was destroyed". No freed memory is touched.
//   - Types, their static members and constructors: the global table `sandtray` holds one table
//     per registered type by name, made on first use: `sandtray.GameObject.new("name")`
//     (constructors told apart by their number of arguments), `sandtray.GameObject.Find("x")`,
//     `sandtray.Time.deltaTime`, `sandtray.Time.timeScale = 0.5`. Enumerations are tables of
//     integers under their type and by name: `sandtray.Application.RuntimePlatform.Android`,
//     `sandtray.RuntimePlatform.Android`. A type table passed where a text is expected gives
//     its name: `go:GetComponent(sandtray.Transform)`.
//   - Vectors, quaternions and colours are tables {x, y, z} / {x, y, z, w} / {r, g, b, a} with
//     the metatables `sandtray.Vector2`, `Vector3`, `Vector4`, `Quaternion`, `Color` (arithmetic,
//     `new`, common constants); members whose declared kind is a vector, quaternion or colour
//     give such tables, and they are accepted wherever a list of numbers is (so are plain
//     tables {x = 1, y = 2, z = 3}). Records (RaycastHit, Scene, Touch, Tween) are tables of
//     their fields; a record whose type is registered gets that type's static members as
//     methods: `sandtray.Tweens.Move(t, v, 1):SetEase(sandtray.Tween.Ease.Linear)` calls
//     Tween.SetEase(tween, ease). Records go back to native code with their type.
//   - Other Values: null is nil, bool, integer (Lua integer), number (Lua float), text (string),
//     list (a sequence table), function (a Lua function; see below).
//   - Arguments are checked: a wrong one raises a Lua error from the registry's conversion,
//     "Type.Member: argument N: expected number, got text" (N counts from the first argument
//     after the object); a wrong count "Type.Member: takes N arguments, given M". Trailing
//     parameters that accept null (optional ones, functions) may be left out. Any exception a native member throws becomes a Lua error with its
//     text; nothing crashes the process.
//   - A Lua function handed to native code (an event listener, an Action) is held through the
//     registry while the native side keeps it and released when that side drops it. Calling it
//     after its state closed does nothing (the call reports failure).
//
// Metatables are built once per type per state, on first use, and cached in the state; member
// lookup is one table read, with no text built per call. Main thread only.
class LuaBridge {
 public:
  // Installs the bridge into a state: the `sandtray` table and the vector types. Idempotent.
  static void Open(LuaState& state);

  // Objects: pushes the handle of `object` (nil for null or destroyed).
  static void PushObject(lua_State* L, Object* object);
  // The object at `index`, or null (not a handle, or destroyed).
  static Object* ToObject(lua_State* L, int index);
  // True for nil and for the handle of a destroyed object.
  static bool IsNull(lua_State* L, int index);
  // The registry type of a handle at `index` (also when destroyed), or null.
  static const TypeInfo* HandleType(lua_State* L, int index);

  // Values: pushes `value` as described above.
  static void PushValue(lua_State* L, const Value& value);
  // The Lua value at `index` as a Value: nil null, booleans, integers, floats, strings; an
  // object handle its object (null once destroyed); a vector, quaternion or colour table a list
  // of its components; a type table its type's name; a record table (one pushed from a record)
  // the record; another table with a sequence a list, one with named fields a record without a
  // type (non-text keys dropped), an empty one an empty list; a function a ValueFunction
  // holding it (see Function). Throws ValueError for values without a native form (threads,
  // foreign userdata, tables nested past 64 levels or holding themselves).
  static Value ToValue(lua_State* L, int index);
  // A native callable holding the Lua function at `index`: it calls the function with its
  // arguments (protected; errors logged with `context`) and returns the first result (null on
  // failure or when the state is closed).
  static ValueFunction Function(lua_State* L, int index, std::string_view context = "Lua callback");

  // A Value standing for the Lua value at `index` itself, by reference: pushed back into the same
  // state it is that very value again (a table stays that table, not a copy of its fields), so
  // native code can store and return script objects. Nil gives null.
  static Value Reference(lua_State* L, int index);
  // The Lua value a Reference (or a Lua function crossed as a Value) holds; empty otherwise.
  static LuaRef Referenced(const Value& value);

  // Calls a held function with values; the first result goes to `result` when given. False (with
  // the error logged) on failure or when the state is closed.
  static bool Call(const LuaRef& function, std::span<const Value> arguments, Value* result = nullptr,
                   std::string_view context = "Lua call");

  // Pushes the type table of `type` (what `sandtray.<Name>` holds).
  static void PushType(lua_State* L, const TypeInfo& type);
};

}  // namespace sandtray
