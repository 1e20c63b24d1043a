/*
 * Carries values, calls and events between Lua and the native types described by TypeRegistry.
 * LuaBridge::Open runs first on a state, since it creates the registry tables, keyed by the char
 * addresses below, that the push functions read. Reflection data is flattened once per type into a
 * TypeBinding, whose Member pointers become upvalues and light userdata in the metatables built on
 * first use. A script access then goes from such a Member through Bridged, which turns Lua
 * arguments into Values, runs the native call and pushes its result. In the other direction a
 * LuaCallable holds a Lua function, and CallHeld runs it with native arguments.
 */
#include "platform/lua/LuaBridge.h"

#include <algorithm>
#include <array>
#include <deque>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/lua/LuaVectors.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/Object.h"

namespace sandtray {
namespace {

// Registry keys (their addresses).
char kHandleCache;    // weak-valued table: instance id -> handle userdata
char kMetatables;     // TypeInfo* -> the metatable of its handles
char kTypeTables;     // TypeInfo* -> its type table
char kEnumTables;     // EnumInfo* -> its table of integers
// Both inner levels are created on first use by PushTokens; the tokens let a script remove a
// listener by passing the function itself.
char kListeners;      // instance id -> { Member* -> weak-keyed { function -> token } }
char kShapeTables;    // metatable of a vector type -> its shape (integer)
char kShapeMetas;     // shape -> metatable
char kEventMeta;      // metatable of event proxies
char kNativeFnMeta;   // metatable of userdata holding a native ValueFunction
char kTypeTableMark;  // raw field of every type table's metatable
char kRecordMetas;    // record type name -> metatable of its records
char kRecordMark;     // raw field of a record metatable: the record's type name

// How a value of a declared kind looks in Lua.
enum class Shape : int { Plain = 0, Vector2, Vector3, Vector4, Quaternion, Color };

// Maps the registry's text for a kind to a shape. The suffix " or null" has 8 characters and is
// cut first, so "vector of 3 or null" is matched as "vector of 3" and gives Vector3. Text that
// matches nothing gives Plain.
Shape ShapeOf(std::string_view kind) {
  if (kind.ends_with(" or null")) kind.remove_suffix(8);
  if (kind == "vector of 2") return Shape::Vector2;
  if (kind == "vector of 3") return Shape::Vector3;
  if (kind == "vector of 4") return Shape::Vector4;
  if (kind == "quaternion") return Shape::Quaternion;
  if (kind == "colour") return Shape::Color;
  return Shape::Plain;
}

// A field's kind does not give the vector's size; its Value does.
Shape ShapeOfField(const FieldInfo& field) {
  if (field.kind == "vector") return Shape::Vector3;  // refined by the list's size when pushed
  return ShapeOf(field.kind);
}

// The order of the letters is the order of the numbers in the native list; PushVector and
// TableToValue both rely on it, so a colour list {1, 0.5, 0, 1} becomes r=1, g=0.5, b=0, a=1 and
// back.
const char* ComponentNames(Shape shape) { return shape == Shape::Color ? "rgba" : "xyzw"; }
int ComponentCount(Shape shape) {
  switch (shape) {
    case Shape::Vector2: return 2;
    case Shape::Vector3: return 3;
    // Vector4, Quaternion and Color come here. Plain would too, so callers rule it out beforehand.
    default: return 4;
  }
}

// One member of a type as scripts reach it; kept for the process (types never go away).
struct Member {
  enum class Kind { Method, Property, Field, Event, Constructor } kind;
  const TypeInfo* type = nullptr;  // the type whose table holds it
  const MethodInfo* method = nullptr;
  const PropertyInfo* property = nullptr;
  const FieldInfo* field = nullptr;
  const EventInfo* event = nullptr;
  Shape shape = Shape::Plain;
  std::string name;
  std::string qualified;  // "Owner.name", as the registry names it in errors
};

// The flattened members of one type: instance members of the type and its bases (nearest type
// wins), and its static members.
struct TypeBinding {
  const TypeInfo* type = nullptr;
  // A deque, because push_back leaves existing elements where they are: the lists below and the
  // Lua metatables keep raw pointers to these Members. With a vector, growth would leave those
  // pointers dangling.
  std::deque<Member> members;
  std::vector<Member*> instance;
  std::vector<Member*> statics;
  Member* constructor = nullptr;
};

// Builds the binding of a type on first request and returns the same one afterwards. The map holds
// unique_ptrs, so a binding keeps its address when the map rehashes; metatables store that address
// as light userdata.
TypeBinding& BindingOf(const TypeInfo& type) {
  static std::unordered_map<const TypeInfo*, std::unique_ptr<TypeBinding>> bindings;
  auto& slot = bindings[&type];
  if (slot) return *slot;
  slot = std::make_unique<TypeBinding>();
  TypeBinding& b = *slot;
  b.type = &type;
  std::unordered_map<std::string, Member*> by_name;
  auto add = [&](Member m, std::vector<Member*>& list) {
    m.type = &type;
    // Exactly one of the four pointers is set for a member passed to add. The owner may be a base
    // type, so an inherited member is named after the type that declares it in error texts.
    const TypeInfo* owner = m.method ? m.method->owner : m.property ? m.property->owner : m.field ? m.field->owner : m.event->owner;
    m.qualified = (owner ? owner->name : type.name) + "." + m.name;
    b.members.push_back(std::move(m));
    Member* added = &b.members.back();
    auto [it, fresh] = by_name.try_emplace(added->name, added);
    if (fresh) {
      list.push_back(added);
    } else {
      // The name was already taken by a base type or by an earlier kind of the same type. The
      // newcomer takes over the position of the old member, which stays in the deque with no list
      // pointing to it.
      std::replace(list.begin(), list.end(), it->second, added);
      std::replace(b.instance.begin(), b.instance.end(), it->second, added);
      std::replace(b.statics.begin(), b.statics.end(), it->second, added);
      it->second = added;
    }
  };
  std::vector<const TypeInfo*> chain;
  // Inserting at the front puts the root first: for C derived from B derived from A the chain is
  // A, B, C. Since a later add replaces an earlier one, the most derived declaration is the one
  // left.
  for (const TypeInfo* t = &type; t; t = t->base) chain.insert(chain.begin(), t);
  for (const TypeInfo* t : chain) {
    // Fields first: a property of the same name is what scripts see.
    for (const FieldInfo& f : t->fields)
      if (f.get) add({.kind = Member::Kind::Field, .field = &f, .shape = ShapeOfField(f), .name = f.name, .qualified = {}}, b.instance);
    for (const PropertyInfo& p : t->properties)
      add({.kind = Member::Kind::Property, .property = &p, .shape = ShapeOf(p.kind), .name = p.name, .qualified = {}},
          p.is_static ? b.statics : b.instance);
    for (const MethodInfo& m : t->methods)
      add({.kind = Member::Kind::Method, .method = &m, .shape = ShapeOf(m.result), .name = m.name, .qualified = {}},
          m.is_static ? b.statics : b.instance);
    for (const EventInfo& e : t->events)
      add({.kind = Member::Kind::Event, .event = &e, .name = e.name, .qualified = {}}, b.instance);
  }
  // Constructors are taken from the type itself and not from its bases. The entry bypasses add, so
  // a registered member called "new" does not replace it in by_name.
  if (!type.constructors.empty()) {
    b.members.push_back({.kind = Member::Kind::Constructor, .type = &type, .name = "new", .qualified = type.name + ".new"});
    b.constructor = &b.members.back();
  }
  return b;
}

// ---- object handles ---------------------------------------------------------------------------

constexpr std::uint64_t kHandleMagic = 0x53414e4454524159;  // "SANDTRAY"

// The contents of an object's userdata. The type is stored beside the reference so that a handle
// can still name its type after the object is destroyed.
struct Handle {
  std::uint64_t magic;
  Ref<Object> ref;
  const TypeInfo* type;
};

Handle* ToHandle(lua_State* L, int index) {
  // The size is compared before the magic is read, so a smaller userdata is not read past its end.
  // The magic then tells a handle from other userdata of equal size; everything else gives null.
  if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) != sizeof(Handle)) return nullptr;
  auto* h = static_cast<Handle*>(lua_touserdata(L, index));
  return h->magic == kHandleMagic ? h : nullptr;
}

// Raises the error text on the top of the stack. Called outside any C++ scope that holds
// objects, after the scope pushed the text.
[[noreturn]] void RaiseTop(lua_State* L) {
  lua_error(L);
  std::abort();  // lua_error does not return
}

void PushShaped(lua_State* L, const Value& value, Shape shape);

void PushVector(lua_State* L, const ValueList& list, Shape shape) {
  // Vector3 also serves as "a vector of unknown size" (see ShapeOfField), so the list decides: 2
  // numbers make a Vector2, 3 stay a Vector3, any other length becomes a Vector4.
  if (shape == Shape::Vector3 && list.size() != 3) shape = list.size() == 2 ? Shape::Vector2 : Shape::Vector4;
  const int n = ComponentCount(shape);
  lua_createtable(L, 0, n);
  const char* names = ComponentNames(shape);
  for (int i = 0; i < n && i < static_cast<int>(list.size()); ++i) {
    lua_pushnumber(L, list[i].AsDouble());
    lua_setfield(L, -2, std::string(1, names[i]).c_str());
  }
  // Fetches the metatable by shape number and drops the lookup table from under it, leaving the
  // new vector as the single pushed value. Open must have filled kShapeMetas by then.
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kShapeMetas);
  lua_rawgeti(L, -1, static_cast<int>(shape));
  lua_remove(L, -2);
  lua_setmetatable(L, -2);
}

// True for a list of min to max numbers, both bounds included. PushShaped checks this before
// PushVector, which reads each entry as a double.
bool IsNumberList(const Value& value, std::size_t min, std::size_t max) {
  if (value.kind() != Value::Kind::List) return false;
  const ValueList& list = value.AsList();
  if (list.size() < min || list.size() > max) return false;
  for (const Value& v : list)
    if (!v.is_number()) return false;
  return true;
}

// A native ValueFunction held by a Lua closure.
struct NativeFunction {
  ValueFunction function;
};

int CallNative(lua_State* L);

void PushNativeFunction(lua_State* L, const ValueFunction& function) {
  auto* holder = static_cast<NativeFunction*>(lua_newuserdatauv(L, sizeof(NativeFunction), 0));
  // Constructed before the metatable is set: if copying the function throws, the userdata has no
  // __gc yet, and NativeFnGc does not destroy an object that was never built.
  new (holder) NativeFunction{function};
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kNativeFnMeta);
  lua_setmetatable(L, -2);
  // The holder becomes upvalue 1 of the closure, which keeps it alive exactly as long as Lua can
  // still reach the closure; CallNative reads it from there.
  lua_pushcclosure(L, &CallNative, 1);
}

bool CallHeld(const LuaRef& function, std::span<const Value> arguments, const std::vector<Shape>* shapes,
              Value* result, std::string_view context);

// The callable a Lua function becomes on the native side. `shapes` shape its arguments (an
// event's vectors), when known.
struct LuaCallable {
  LuaRef function;
  std::string context;
  std::vector<Shape> shapes;
  // A failed call does not throw into the native caller. CallHeld returns false without writing
  // the result, so the caller receives the null Value it started as.
  Value operator()(std::span<const Value> arguments) const {
    Value result;
    CallHeld(function, arguments, shapes.empty() ? nullptr : &shapes, &result, context);
    return result;
  }
};

// Pushes the metatable of records of `type`: a registered type of that name lends them its
// static members as methods (tween:SetEase(e) is Tween.SetEase(tween, e)).
void PushRecordMeta(lua_State* L, const std::string& type) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kRecordMetas);
  if (lua_getfield(L, -1, type.c_str()) == LUA_TNIL) {
    lua_pop(L, 1);
    lua_createtable(L, 0, 3);
    lua_pushstring(L, type.c_str());
    lua_rawsetp(L, -2, &kRecordMark);
    lua_pushstring(L, type.c_str());
    lua_setfield(L, -2, "__name");
    // The registry is asked once per record type name, when its metatable is first made. If no
    // type has that name, the records get a metatable without __index and show just their own
    // fields.
    if (const TypeInfo* info = TypeRegistry::Find(type)) {
      LuaBridge::PushType(L, *info);
      lua_setfield(L, -2, "__index");
    }
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, type.c_str());
  }
  lua_remove(L, -2);
}

// Pushes exactly one Lua value on each path; callers count on that for their stack indices. The
// shape matters just for lists; elements of an ordinary list are pushed as Plain.
void PushShaped(lua_State* L, const Value& value, Shape shape) {
  switch (value.kind()) {
    case Value::Kind::Null: lua_pushnil(L); return;
    case Value::Kind::Bool: lua_pushboolean(L, value.AsBool()); return;
    case Value::Kind::Int: lua_pushinteger(L, value.AsInt()); return;
    case Value::Kind::Double: lua_pushnumber(L, value.AsDouble()); return;
    case Value::Kind::String: {
      const std::string& s = value.AsString();
      lua_pushlstring(L, s.data(), s.size());
      return;
    }
    case Value::Kind::Object: LuaBridge::PushObject(L, value.AsObject()); return;
    case Value::Kind::List: {
      // A shape is applied when the list really holds 2 to 4 numbers. Otherwise the value falls
      // through to an ordinary array with indices from 1, so a list of five numbers stays an array
      // whatever its declared kind.
      if (shape != Shape::Plain && IsNumberList(value, 2, 4)) return PushVector(L, value.AsList(), shape);
      const ValueList& list = value.AsList();
      lua_createtable(L, static_cast<int>(list.size()), 0);
      lua_Integer i = 1;
      for (const Value& e : list) {
        PushShaped(L, e, Shape::Plain);
        lua_rawseti(L, -2, i++);
      }
      return;
    }
    case Value::Kind::Record: {
      const ValueRecord& record = value.AsRecord();
      lua_createtable(L, 0, static_cast<int>(record.fields.size()));
      // Record fields carry no declared kind, so the content decides. Two numbers come out as a
      // Vector2 through the size check in PushVector, three as a Vector3, and four stay a plain
      // array.
      for (auto& [name, field] : record.fields) {
        // Vectors inside records (a hit's point and normal) look like vectors.
        PushShaped(L, field, IsNumberList(field, 2, 3) ? Shape::Vector3 : Shape::Plain);
        lua_setfield(L, -2, name.c_str());
      }
      if (!record.type.empty()) {
        PushRecordMeta(L, record.type);
        lua_setmetatable(L, -2);
      }
      return;
    }
    case Value::Kind::Function: {
      const ValueFunction& f = value.AsFunction();
      // A Lua function that went to the native side and comes back to the same state is pushed as
      // itself. It keeps its identity for comparison and as a table key, and a call to it does not
      // pass through two conversions.
      if (const LuaCallable* held = f.target<LuaCallable>();
          held && held->function.state() == &LuaState::From(L)) {
        held->function.Push(L);
        return;
      }
      PushNativeFunction(L, f);
      return;
    }
  }
  lua_pushnil(L);
}

Value ToValueAt(lua_State* L, int index, int depth);

// Sorts a table by its metatable first: a type table, a record made by PushShaped, then a vector.
// Without such a mark, a table with a sequence part becomes a list, and another becomes a record
// of its string keys. When it throws, the stack is as it was on entry.
Value TableToValue(lua_State* L, int index, int depth) {
  // The outermost table has depth 0, so 65 nested tables pass and the 66th throws. Without the
  // limit a table that contains itself would recurse until the native stack runs out.
  if (depth > 64) throw ValueError("expected a value, got tables nested too deep (does a table hold itself?)");
  // The pushes below would shift what a negative index such as -1 refers to, so it is made
  // absolute first.
  index = lua_absindex(L, index);
  if (lua_getmetatable(L, index)) {
    if (lua_rawgetp(L, -1, &kTypeTableMark) != LUA_TNIL) {
      // A type table stands for its type's name.
      lua_pop(L, 2);
      lua_getfield(L, index, "__typename");
      Value name(std::string(lua_tostring(L, -1) ? lua_tostring(L, -1) : ""));
      lua_pop(L, 1);
      return name;
    }
    lua_pop(L, 1);
    if (lua_rawgetp(L, -1, &kRecordMark) == LUA_TSTRING) {
      ValueRecord record;
      record.type = lua_tostring(L, -1);
      lua_pop(L, 2);
      lua_pushnil(L);
      while (lua_next(L, index) != 0) {
        // Testing the type first matters: lua_tostring on a number key would convert the key in
        // place and confuse the following lua_next. Entries under keys that are not strings are
        // left out.
        if (lua_type(L, -2) == LUA_TSTRING) {
          std::string name = lua_tostring(L, -2);
          try {
            record.fields.emplace_back(std::move(name), ToValueAt(L, -1, depth + 1));
          } catch (...) {
            // Takes the key and value of the running lua_next off the stack before the exception
            // travels on to the enclosing table's own handler, which pops its pair in turn.
            lua_pop(L, 2);
            throw;
          }
        }
        lua_pop(L, 1);
      }
      return Value(std::move(record));
    }
    lua_pop(L, 1);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kShapeTables);
    lua_pushvalue(L, -2);
    // A metatable that is not one of the five vector metatables gives nil here and so shape 0, and
    // the table is then treated like one without a metatable.
    const int shape = lua_rawget(L, -2) == LUA_TNUMBER ? static_cast<int>(lua_tointeger(L, -1)) : 0;
    lua_pop(L, 3);
    if (shape != 0) {
      const Shape s = static_cast<Shape>(shape);
      const char* names = ComponentNames(s);
      ValueList list;
      for (int i = 0; i < ComponentCount(s); ++i) {
        const char name[2] = {names[i], 0};
        lua_getfield(L, index, name);
        // lua_tonumber gives 0 for a component that is missing or not a number, so the list has
        // its full length even when a script has cleared a field.
        list.emplace_back(lua_tonumber(L, -1));
        lua_pop(L, 1);
      }
      return Value(std::move(list));
    }
  }
  // A sequence part wins over string keys: {1, 2, x = 3} becomes the list 1, 2 and x is dropped. A
  // nil inside the measured length becomes a null Value, so positions are kept.
  const lua_Unsigned length = lua_rawlen(L, index);
  if (length > 0) {
    ValueList list;
    list.reserve(length);
    for (lua_Unsigned i = 1; i <= length; ++i) {
      lua_rawgeti(L, index, static_cast<lua_Integer>(i));
      try {
        list.push_back(ToValueAt(L, -1, depth + 1));
      } catch (...) {
        lua_pop(L, 1);
        throw;
      }
      lua_pop(L, 1);
    }
    return Value(std::move(list));
  }
  ValueRecord record;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    if (lua_type(L, -2) == LUA_TSTRING) {
      std::string name = lua_tostring(L, -2);
      try {
        record.fields.emplace_back(std::move(name), ToValueAt(L, -1, depth + 1));
      } catch (...) {
        lua_pop(L, 2);
        throw;
      }
    }
    lua_pop(L, 1);
  }
  // Lua writes an empty list and an empty record the same way; the list is chosen. A table such as
  // {[0] = 1}, with neither a sequence nor string keys, ends here as well.
  if (record.fields.empty()) return Value(ValueList{});
  return Value(std::move(record));
}

Value ToValueAt(lua_State* L, int index, int depth) {
  switch (lua_type(L, index)) {
    case LUA_TNONE:
    case LUA_TNIL: return Value();
    case LUA_TBOOLEAN: return Value(lua_toboolean(L, index) != 0);
    case LUA_TNUMBER:
      // Keeps Lua's two number subtypes apart: 3 becomes an Int Value and 3.0 a Double.
      if (lua_isinteger(L, index)) return Value(static_cast<std::int64_t>(lua_tointeger(L, index)));
      return Value(static_cast<double>(lua_tonumber(L, index)));
    case LUA_TSTRING: {
      std::size_t size = 0;
      // The explicit size keeps zero bytes inside the string, which a plain C string would cut
      // off.
      const char* s = lua_tolstring(L, index, &size);
      return Value(std::string(s, size));
    }
    case LUA_TTABLE: return TableToValue(L, index, depth);
    case LUA_TFUNCTION: return Value(LuaBridge::Function(L, index));
    case LUA_TUSERDATA:
      if (Handle* h = ToHandle(L, index)) return Value(h->ref);
      break;
    default: break;
  }
  // Reached by coroutines, light userdata and userdata that is not an object handle, for example
  // an event proxy. Bridged adds the member name and argument number to this text.
  throw ValueError(std::string("expected a value with a native form, got ") + luaL_typename(L, index));
}

// Converts `count` Lua values from `first` on, calls `call` with them and pushes its result
// (shaped); a failure raises a Lua error with the exception's text. `call` returns the Value.
// True when a parameter of that kind may be left out by a script (it reads null).
bool Optional(const std::string& kind) {
  return kind.ends_with(" or null") || kind == "function" || kind == "any value";
}

// The number of arguments a call passes on: what the script gave, plus nulls for trailing
// optional parameters it left out.
int PaddedCount(int given, const std::vector<std::string>* parameters) {
  // Without a parameter list, or with enough arguments, the count passes unchanged, so surplus
  // arguments still reach the native call.
  if (!parameters || given >= static_cast<int>(parameters->size())) return given;
  // With parameters "number", "function", "any value", one given argument is padded to 3. With
  // none given the required number stops the loop and 0 is returned: filling in a null there would
  // disguise the missing argument.
  for (std::size_t i = static_cast<std::size_t>(given); i < parameters->size(); ++i)
    if (!Optional((*parameters)[i])) return given;
  return static_cast<int>(parameters->size());
}

// The converted arguments of one call: up to four built in place on the stack (no Value is
// made and then assigned), more in a vector.
class Arguments {
 public:
  explicit Arguments(int count) {
    // Reserving here is what selects the vector: Add and view treat a capacity above 0 as the
    // large mode. The count must therefore cover each later Add, since the small mode does not
    // check for room beyond four.
    if (count > kSmall) m_large.reserve(static_cast<std::size_t>(count));
  }
  ~Arguments() {
    // Destroys just the slots that were constructed. When converting the third of four arguments
    // throws, m_built is 2 and the remaining bytes are left alone.
    for (int i = 0; i < m_built; ++i) small()[i].~Value();
  }
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;

  void Add(Value&& value) {
    if (m_large.capacity() > 0) {
      m_large.push_back(std::move(value));
    } else {
      new (small() + m_built) Value(std::move(value));
      ++m_built;
    }
  }
  std::span<const Value> view() const {
    if (m_large.capacity() > 0) return m_large;
    return {small(), static_cast<std::size_t>(m_built)};
  }

 private:
  static constexpr int kSmall = 4;
  Value* small() const { return std::launder(reinterpret_cast<Value*>(const_cast<unsigned char*>(m_small))); }
  // Raw bytes with the alignment of Value, so no Value exists until Add constructs one in place.
  // This is also why copying is deleted: a bytewise copy would destroy the same Values twice.
  alignas(Value) unsigned char m_small[kSmall * sizeof(Value)];
  int m_built = 0;
  std::vector<Value> m_large;
};

// Every call, property access and assignment from a script goes through here. C++ exceptions stop
// inside this function and come out as Lua errors. The name starts the text of an argument error,
// and parameters, when given, allow trailing optional arguments to be left out.
template <class Call>
int Bridged(lua_State* L, const std::string& name, int first, int count, Shape shape, bool has_result, Call&& call,
            const std::vector<std::string>* parameters = nullptr) {
  const int given = count;
  count = PaddedCount(given, parameters);
  // The error is noted here and raised after the block, because lua_error may leave by a long jump
  // that skips destructors. By then the arguments, the result and the exception are gone, and
  // their text has been copied into Lua.
  bool failed = false;
  {
    try {
      Arguments arguments(count);
      for (int i = 0; i < given; ++i) {
        try {
          arguments.Add(ToValueAt(L, first + i, 0));
        } catch (const ValueError& error) {
          // Argument numbers count from 1 as the script wrote them, without self: in obj:Move(1,
          // coroutine) the faulty one is argument 2, although it sits at stack index 3.
          throw ValueError(name + ": argument " + std::to_string(i + 1) + ": " + error.what());
        }
      }
      for (int i = given; i < count; ++i) arguments.Add(Value());
      Value result = call(arguments.view());
      // Still inside the try, so an exception while the result is converted also becomes a Lua
      // error.
      if (has_result) PushShaped(L, result, shape);
    } catch (const std::exception& error) {
      lua_pushstring(L, error.what());
      failed = true;
    }
  }
  if (failed) RaiseTop(L);
  return has_result ? 1 : 0;
}

const std::string& Qualified(const Member& m) { return m.qualified; }

// A handle whose object is gone: the registry's own text for a destroyed target.
[[noreturn]] void Destroyed(lua_State* L, const Member& m) {
  lua_pushfstring(L, "%s: the object was destroyed", m.qualified.c_str());
  RaiseTop(L);
}

int CallMethod(lua_State* L) {
  // The upvalue points into a TypeBinding, which lives as long as the process, so it outlasts any
  // Lua state that uses it.
  const Member& m = *static_cast<const Member*>(lua_touserdata(L, lua_upvalueindex(1)));
  Handle* self = ToHandle(L, 1);
  if (!self) {
    lua_pushfstring(L, "%s: called without an object (write obj:%s(...))", Qualified(m).c_str(), m.name.c_str());
    RaiseTop(L);
  }
  Object* target = self->ref.get();
  // Checked before the arguments are converted, so a call on a destroyed object reports that and
  // not a conversion error.
  if (!Object::IsAlive(target)) Destroyed(L, m);
  const MethodInfo* method = m.method;
  // The registry writes "nothing" for a method without a result; the script then gets no value at
  // all and not a nil.
  const bool has_result = method->result != "nothing";
  return Bridged(
      L, m.qualified, 2, lua_gettop(L) - 1, m.shape, has_result,
      [&](std::span<const Value> arguments) { return method->Invoke(target, arguments); }, &method->parameters);
}

// A static call has no self, so its arguments start at stack index 1 and the native method is
// invoked with a null target.
int CallStatic(lua_State* L) {
  const Member& m = *static_cast<const Member*>(lua_touserdata(L, lua_upvalueindex(1)));
  const MethodInfo* method = m.method;
  return Bridged(
      L, m.qualified, 1, lua_gettop(L), m.shape, method->result != "nothing",
      [&](std::span<const Value> arguments) { return method->Invoke(nullptr, arguments); }, &method->parameters);
}

int CallConstructor(lua_State* L) {
  const Member& m = *static_cast<const Member*>(lua_touserdata(L, lua_upvalueindex(1)));
  return Bridged(L, m.qualified, 1, lua_gettop(L), Shape::Plain, true,
                 [&](std::span<const Value> arguments) { return m.type->Construct(arguments); });
}

int CallNative(lua_State* L) {
  auto* holder = static_cast<NativeFunction*>(lua_touserdata(L, lua_upvalueindex(1)));
  static const std::string kName = "native callback";
  return Bridged(L, kName, 1, lua_gettop(L), Shape::Plain, true, [&](std::span<const Value> arguments) {
    // A ValueError from the function itself carries no name, as only argument conversion is
    // prefixed in Bridged. It is rethrown with the prefix; other exceptions keep their own text.
    try {
      return holder->function(arguments);
    } catch (const ValueError& error) {
      throw std::invalid_argument(kName + ": " + error.what());
    }
  });
}

// ---- events -----------------------------------------------------------------------------------

struct EventProxy {
  Ref<Object> ref;
  const Member* member;
};

EventProxy* CheckEvent(lua_State* L) {
  auto* proxy = static_cast<EventProxy*>(luaL_testudata(L, 1, "sandtray.Event"));
  if (!proxy) luaL_error(L, "event: called without an event (write obj.event:AddListener(fn))");
  return proxy;
}

// Pushes the weak-keyed table function -> token of an object's event.
void PushTokens(lua_State* L, const EventProxy& proxy, Object* target) {
  // Leaves one table on the stack. The target must be non-null, as its instance ID is the key.
  // Missing levels are created and stored, so a later call with the same object and event finds
  // the same table.
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kListeners);
  const lua_Integer id = target->GetInstanceID();
  if (lua_rawgeti(L, -1, id) == LUA_TNIL) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushvalue(L, -1);
    lua_rawseti(L, -3, id);
  }
  if (lua_rawgetp(L, -1, proxy.member) == LUA_TNIL) {
    lua_pop(L, 1);
    lua_newtable(L);
    lua_createtable(L, 0, 1);
    // Weak keys, so this bookkeeping does not by itself keep a listener function from being
    // collected.
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, proxy.member);
  }
  // The stack holds the listeners table, the object's table and the token table. The last
  // overwrites the first, and the pop removes the middle one.
  lua_replace(L, -3);
  lua_pop(L, 1);
}

int EventAdd(lua_State* L) {
  EventProxy* proxy = CheckEvent(L);
  const std::string name = Qualified(*proxy->member);
  if (lua_type(L, 2) != LUA_TFUNCTION) {
    lua_pushfstring(L, "%s:AddListener: argument 1: expected function, got %s", name.c_str(), luaL_typename(L, 2));
    RaiseTop(L);
  }
  Object* target = proxy->ref.get();
  std::int64_t token = 0;
  bool failed = false;
  {
    try {
      LuaCallable listener{LuaRef(L, 2), name + " listener", {}};
      // The declared kind of each event parameter is kept with the listener, so a "vector of 3"
      // argument arrives as a vector table and not as a plain array.
      for (const std::string& kind : proxy->member->event->parameters) listener.shapes.push_back(ShapeOf(kind));
      token = proxy->member->event->Add(target, std::move(listener));
    } catch (const std::exception& error) {
      lua_pushstring(L, error.what());
      failed = true;
    }
  }
  if (failed) RaiseTop(L);
  // Stored after Add has succeeded, so a failed registration leaves no entry. Adding the same
  // function again overwrites its token; the earlier registration can then be removed with the
  // token AddListener returned for it.
  PushTokens(L, *proxy, target);
  lua_pushvalue(L, 2);
  lua_pushinteger(L, token);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_pushinteger(L, token);
  return 1;
}

int EventRemove(lua_State* L) {
  EventProxy* proxy = CheckEvent(L);
  Object* target = proxy->ref.get();
  if (!Object::IsAlive(target)) return 0;  // the event went with its object
  std::int64_t token = 0;
  // The integer is tested first: it is a token from AddListener and needs no lookup, whereas a
  // function has to be translated through the token table.
  if (lua_isinteger(L, 2)) {
    token = lua_tointeger(L, 2);
  } else if (lua_type(L, 2) == LUA_TFUNCTION) {
    PushTokens(L, *proxy, target);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    // A function without an entry reads nil, which lua_tointeger turns into token 0; that token is
    // passed on to Remove like any other.
    token = lua_tointeger(L, -1);
    lua_pop(L, 1);
    lua_pushvalue(L, 2);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  } else {
    return luaL_error(L, "%s:RemoveListener: argument 1: expected function or token, got %s",
                      Qualified(*proxy->member).c_str(), luaL_typename(L, 2));
  }
  bool failed = false;
  {
    try {
      proxy->member->event->Remove(target, token);
    } catch (const std::exception& error) {
      lua_pushstring(L, error.what());
      failed = true;
    }
  }
  if (failed) RaiseTop(L);
  return 0;
}

void PushEvent(lua_State* L, const Handle& handle, const Member& member) {
  // Each read of obj.event makes a new proxy. AddListener and RemoveListener through different
  // proxies still meet, because the tokens are keyed by the object's ID and the Member and not by
  // the proxy.
  auto* proxy = static_cast<EventProxy*>(lua_newuserdatauv(L, sizeof(EventProxy), 0));
  new (proxy) EventProxy{handle.ref, &member};
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kEventMeta);
  lua_setmetatable(L, -2);
}

// ---- instance members -------------------------------------------------------------------------

int NoMember(lua_State* L, const TypeBinding& b, int key) {
  // luaL_tolstring gives a printable text for a key of any type, such as a table or a boolean,
  // where lua_tostring would return null.
  return luaL_error(L, "%s has no member '%s'", b.type->name.c_str(), luaL_tolstring(L, key, nullptr));
}

// __index of a handle: upvalue 1 the member table, upvalue 2 the binding.
int HandleIndex(lua_State* L) {
  // The member table holds a ready closure for each method and a light userdata Member for the
  // rest. A method is returned without looking at the object, so reading it from a destroyed
  // object succeeds and CallMethod reports the problem when it is called.
  lua_pushvalue(L, 2);
  const int found = lua_rawget(L, lua_upvalueindex(1));
  if (found == LUA_TFUNCTION) return 1;
  if (found != LUA_TLIGHTUSERDATA)
    return NoMember(L, *static_cast<const TypeBinding*>(lua_touserdata(L, lua_upvalueindex(2))), 2);
  const Member& m = *static_cast<const Member*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  Handle* self = ToHandle(L, 1);
  Object* target = self ? self->ref.get() : nullptr;
  if (!Object::IsAlive(target)) Destroyed(L, m);
  if (m.kind == Member::Kind::Event) {
    PushEvent(L, *self, m);
    return 1;
  }
  // With a count of 0 no stack slot is read as an argument; Bridged serves here for its error
  // handling and for pushing the shaped result.
  return Bridged(L, m.qualified, 0, 0, m.shape, true, [&](std::span<const Value>) {
    return m.kind == Member::Kind::Property ? m.property->Get(target) : m.field->Get(target);
  });
}

int HandleNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  const int found = lua_rawget(L, lua_upvalueindex(1));
  if (found == LUA_TNIL)
    return NoMember(L, *static_cast<const TypeBinding*>(lua_touserdata(L, lua_upvalueindex(2))), 2);
  // A method is stored as a closure and thus gives null here, which leads to the "cannot be
  // assigned" error below and not to "has no member".
  const Member* m = found == LUA_TLIGHTUSERDATA ? static_cast<const Member*>(lua_touserdata(L, -1)) : nullptr;
  lua_pop(L, 1);
  if (!m || m->kind == Member::Kind::Event || m->kind == Member::Kind::Method) {
    const auto& b = *static_cast<const TypeBinding*>(lua_touserdata(L, lua_upvalueindex(2)));
    return luaL_error(L, "%s.%s: cannot be assigned", b.type->name.c_str(), lua_tostring(L, 2));
  }
  Handle* self = ToHandle(L, 1);
  Object* target = self ? self->ref.get() : nullptr;
  if (!Object::IsAlive(target)) Destroyed(L, *m);
  // In __newindex the stack is object, key, value, so the one argument to convert is at index 3.
  // The lookup result was popped above and nothing is returned.
  return Bridged(L, m->qualified, 3, 1, Shape::Plain, false, [&](std::span<const Value> value) {
    if (m->kind == Member::Kind::Property)
      m->property->Set(target, value[0]);
    else
      m->field->Set(target, value[0]);
    return Value();
  });
}

int HandleGc(lua_State* L) {
  if (Handle* h = ToHandle(L, 1)) h->~Handle();
  return 0;
}

int HandleEq(lua_State* L) {
  Handle* a = ToHandle(L, 1);
  Handle* b = ToHandle(L, 2);
  // Compares the slots of the references, so the test needs no living object and also answers for
  // handles whose object was destroyed.
  lua_pushboolean(L, a && b && a->ref.slot_ptr() == b->ref.slot_ptr());
  return 1;
}

int HandleToString(lua_State* L) {
  Handle* h = ToHandle(L, 1);
  Object* object = h ? h->ref.get() : nullptr;
  if (!h)
    lua_pushliteral(L, "?");
  else if (!Object::IsAlive(object))
    lua_pushfstring(L, "%s (destroyed)", h->type->name.c_str());
  else
    lua_pushfstring(L, "%s '%s'", h->type->name.c_str(), object->name().c_str());
  return 1;
}

// Pushes the metatable for handles of one type, built once per state and then kept under the
// address of its TypeInfo. Building it once also means that a method's closure is the same for
// every object of that type.
void PushMetatable(lua_State* L, const TypeInfo& type) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kMetatables);
  if (lua_rawgetp(L, -1, &type) != LUA_TNIL) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  TypeBinding& b = BindingOf(type);
  lua_createtable(L, 0, 8);
  lua_pushstring(L, type.name.c_str());
  lua_setfield(L, -2, "__name");
  lua_pushstring(L, type.name.c_str());
  lua_setfield(L, -2, "__metatable");  // scripts cannot replace it
  lua_createtable(L, 0, static_cast<int>(b.instance.size()));
  for (Member* m : b.instance) {
    if (m->kind == Member::Kind::Method) {
      lua_pushlightuserdata(L, m);
      lua_pushcclosure(L, &CallMethod, 1);
    } else {
      lua_pushlightuserdata(L, m);
    }
    lua_setfield(L, -2, m->name.c_str());
  }
  // Both closures need the member table as upvalue 1: the copy made here goes into __index, and
  // the original is consumed by __newindex a few lines below.
  lua_pushvalue(L, -1);
  lua_pushlightuserdata(L, &b);
  lua_pushcclosure(L, &HandleIndex, 2);
  lua_setfield(L, -3, "__index");
  lua_pushlightuserdata(L, &b);
  lua_pushcclosure(L, &HandleNewIndex, 2);
  lua_setfield(L, -2, "__newindex");
  // Lua marks an object for finalization when its metatable is set and __gc is already present.
  // PushObject sets the metatable after this function has completed it, which is what makes
  // HandleGc run.
  lua_pushcfunction(L, &HandleGc);
  lua_setfield(L, -2, "__gc");
  lua_pushcfunction(L, &HandleEq);
  lua_setfield(L, -2, "__eq");
  lua_pushcfunction(L, &HandleToString);
  lua_setfield(L, -2, "__tostring");
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, &type);
  lua_remove(L, -2);
}

// ---- types, statics, enumerations ---------------------------------------------------------

void PushEnum(lua_State* L, const EnumInfo& e) {
  // Kept by the address of the EnumInfo, so an enumeration reached through its type, a derived
  // type or the sandtray table is one and the same Lua table.
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnumTables);
  if (lua_rawgetp(L, -1, &e) == LUA_TNIL) {
    lua_pop(L, 1);
    lua_createtable(L, 0, static_cast<int>(e.values.size()));
    for (auto& [name, value] : e.values) {
      lua_pushinteger(L, value);
      lua_setfield(L, -2, name.c_str());
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, -3, &e);
  }
  lua_remove(L, -2);
}

// __index of a type table: static properties (upvalue 1 the member table, 2 the binding).
int TypeIndex(lua_State* L) {
  // Lua comes here just for keys missing from the type table itself. Static methods, new and the
  // enumerations are stored there directly, so what remains to be found is a static property, read
  // with a null target.
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA)
    return NoMember(L, *static_cast<const TypeBinding*>(lua_touserdata(L, lua_upvalueindex(2))), 2);
  const Member& m = *static_cast<const Member*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return Bridged(L, m.qualified, 0, 0, m.shape, true, [&](std::span<const Value>) { return m.property->Get(nullptr); });
}

int TypeNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  if (lua_rawget(L, lua_upvalueindex(1)) != LUA_TLIGHTUSERDATA) {
    const auto& b = *static_cast<const TypeBinding*>(lua_touserdata(L, lua_upvalueindex(2)));
    return luaL_error(L, "%s has no static property '%s'", b.type->name.c_str(), luaL_tolstring(L, 2, nullptr));
  }
  const Member& m = *static_cast<const Member*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  return Bridged(L, m.qualified, 3, 1, Shape::Plain, false, [&](std::span<const Value> value) {
    m.property->Set(nullptr, value[0]);
    return Value();
  });
}

// __index of the `sandtray` table: types and enumerations by name, made on first use.
int NamespaceIndex(lua_State* L) {
  std::size_t size = 0;
  const char* name = lua_tolstring(L, 2, &size);
  if (!name) return luaL_error(L, "sandtray: a type is named by a text, got %s", luaL_typename(L, 2));
  const std::string_view key(name, size);
  // Types are looked up before enumerations, so a type wins if both have the same name.
  if (const TypeInfo* type = TypeRegistry::Find(key)) {
    LuaBridge::PushType(L, *type);
  } else if (const EnumInfo* e = TypeRegistry::FindEnum(key)) {
    PushEnum(L, *e);
  } else {
    return luaL_error(L, "sandtray has no type or enumeration '%s'", name);
  }
  // Stores the result in the sandtray table with a raw set, so the next use of this name finds it
  // there and does not call this function. The value itself remains on top as the return value.
  lua_pushvalue(L, 2);
  lua_pushvalue(L, -2);
  lua_rawset(L, 1);
  return 1;
}

int IsNullFunction(lua_State* L) {
  lua_pushboolean(L, LuaBridge::IsNull(L, 1));
  return 1;
}

int EventGc(lua_State* L) {
  static_cast<EventProxy*>(lua_touserdata(L, 1))->~EventProxy();
  return 0;
}

int NativeFnGc(lua_State* L) {
  static_cast<NativeFunction*>(lua_touserdata(L, 1))->~NativeFunction();
  return 0;
}

}  // namespace

// ---- LuaBridge --------------------------------------------------------------------------------

void LuaBridge::Open(LuaState& state) {
  lua_State* L = state.L();
  // The handle cache doubles as the mark that this state is already set up, so a second Open
  // returns at once and keeps existing handles, listeners and metatables.
  if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kHandleCache) != LUA_TNIL) {
    lua_pop(L, 1);
    return;
  }
  lua_pop(L, 1);
  lua_newtable(L);
  lua_createtable(L, 0, 1);
  // Weak values, so the cache does not keep handles alive. Lua clears such an entry before running
  // the handle's finalizer, so PushObject cannot find a handle whose reference has already been
  // destroyed.
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kHandleCache);
  for (char* key : {&kMetatables, &kTypeTables, &kEnumTables, &kListeners, &kShapeTables, &kShapeMetas, &kRecordMetas}) {
    lua_newtable(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
  }

  // Creating it by name lets luaL_testudata in CheckEvent recognise a proxy. The same table is
  // also stored under kEventMeta, where PushEvent fetches it without a name lookup.
  luaL_newmetatable(L, "sandtray.Event");
  lua_newtable(L);
  lua_pushcfunction(L, &EventAdd);
  lua_setfield(L, -2, "AddListener");
  lua_pushcfunction(L, &EventRemove);
  lua_setfield(L, -2, "RemoveListener");
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, &EventGc);
  lua_setfield(L, -2, "__gc");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kEventMeta);

  lua_newtable(L);
  lua_pushcfunction(L, &NativeFnGc);
  lua_setfield(L, -2, "__gc");
  lua_rawsetp(L, LUA_REGISTRYINDEX, &kNativeFnMeta);

  // The namespace.
  lua_newtable(L);
  lua_pushcfunction(L, &IsNullFunction);
  lua_setfield(L, -2, "IsNull");
  lua_createtable(L, 0, 1);
  lua_pushcfunction(L, &NamespaceIndex);
  lua_setfield(L, -2, "__index");
  lua_setmetatable(L, -2);
  // One copy becomes the global; the other stays on the stack as the argument for the vector
  // chunk.
  lua_pushvalue(L, -1);
  lua_setglobal(L, "sandtray");

  // The vector types, written in Lua: the chunk takes the namespace and returns their
  // metatables in shape order.
  if (!state.Load(kLuaVectorsSource, "=sandtray.vectors")) throw std::runtime_error("the vector types do not compile");
  // PCall expects the function below its argument, but the namespace was pushed first, so the
  // chunk is moved under it.
  lua_insert(L, -2);
  if (!state.PCall(1, 5, "sandtray.vectors")) throw std::runtime_error("the vector types failed to load");
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kShapeMetas);
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kShapeTables);
  // The five metatables lie below the two lookup tables with shape 5 nearest the top, hence the
  // count down. Each round enters the metatable at index -3 in both directions and removes it,
  // which brings the next lower shape to the same index.
  for (int shape = 5; shape >= 1; --shape) {
    lua_pushvalue(L, -3);  // the metatable of this shape
    lua_rawseti(L, -3, shape);
    lua_pushvalue(L, -3);
    lua_pushinteger(L, shape);
    lua_rawset(L, -3);
    lua_remove(L, -3);
  }
  lua_pop(L, 2);
}

void LuaBridge::PushObject(lua_State* L, Object* object) {
  // A null pointer and an object whose slot has been cleared both become nil, so no new handle is
  // made for a destroyed object.
  if (object == nullptr || object->slot()->object == nullptr) {
    lua_pushnil(L);
    return;
  }
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kHandleCache);
  const lua_Integer id = object->GetInstanceID();
  // While a script still holds a handle, the same object gives the same userdata again. Handles
  // therefore work as table keys, which go by raw identity and do not consult __eq.
  if (lua_rawgeti(L, -1, id) == LUA_TUSERDATA) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  auto* handle = static_cast<Handle*>(lua_newuserdatauv(L, sizeof(Handle), 0));
  // The reference is constructed before the metatable with its __gc is attached, so the finalizer
  // cannot meet an unconstructed handle.
  new (handle) Handle{kHandleMagic, Ref<Object>(object), &object->GetType()};
  PushMetatable(L, object->GetType());
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawseti(L, -3, id);
  lua_remove(L, -2);
}

// Null covers both a value that is no handle and a handle whose object was destroyed; IsNull and
// HandleType tell the two apart.
Object* LuaBridge::ToObject(lua_State* L, int index) {
  Handle* h = ToHandle(L, index);
  if (!h) return nullptr;
  Object* object = h->ref.get();
  return Object::IsAlive(object) ? object : nullptr;
}

// True for nil, a missing argument and a handle of a destroyed object. Other values, such as
// false, 0 or an empty table, are not null.
bool LuaBridge::IsNull(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return true;
  Handle* h = ToHandle(L, index);
  return h != nullptr && !Object::IsAlive(h->ref.get());
}

const TypeInfo* LuaBridge::HandleType(lua_State* L, int index) {
  Handle* h = ToHandle(L, index);
  return h ? h->type : nullptr;
}

void LuaBridge::PushValue(lua_State* L, const Value& value) { PushShaped(L, value, Shape::Plain); }

Value LuaBridge::ToValue(lua_State* L, int index) { return ToValueAt(L, index, 0); }

ValueFunction LuaBridge::Function(lua_State* L, int index, std::string_view context) {
  // Anything but a Lua function gives an empty ValueFunction, which the caller has to test before
  // calling.
  if (lua_type(L, index) != LUA_TFUNCTION) return {};
  return LuaCallable{LuaRef(L, index), std::string(context), {}};
}

// Wraps a Lua value of any type without converting it, so a table keeps its identity on the native
// side. PushShaped hands the value itself back in the same state, and Referenced takes the
// reference out.
Value LuaBridge::Reference(lua_State* L, int index) {
  if (lua_isnoneornil(L, index)) return Value();
  return Value(ValueFunction(LuaCallable{LuaRef(L, index), "Lua value"}));
}

LuaRef LuaBridge::Referenced(const Value& value) {
  if (value.kind() != Value::Kind::Function) return {};
  // A function that did not come from Lua has another target type and gives an empty reference.
  const LuaCallable* held = value.AsFunction().target<LuaCallable>();
  return held ? held->function : LuaRef();
}

bool LuaBridge::Call(const LuaRef& function, std::span<const Value> arguments, Value* result,
                     std::string_view context) {
  return CallHeld(function, arguments, nullptr, result, context);
}

namespace {
bool CallHeld(const LuaRef& function, std::span<const Value> arguments, const std::vector<Shape>* shapes,
              Value* result, std::string_view context) {
  // A held function can outlive its Lua state. The reference then has no state, and the call is
  // logged and refused before any Lua function is touched.
  LuaState* state = function.state();
  if (!state) {
    Debug::LogError(std::string(context) + ": the function's Lua state is closed");
    return false;
  }
  lua_State* L = state->L();
  const int top = lua_gettop(L);
  // Native callers may pass any number of arguments, and Lua guarantees only a limited number of
  // free stack slots, so room is requested before the pushes.
  if (!lua_checkstack(L, static_cast<int>(arguments.size()) + 2)) {
    Debug::LogError(std::string(context) + ": too many arguments for the Lua stack");
    return false;
  }
  function.Push(L);
  for (std::size_t i = 0; i < arguments.size(); ++i)
    PushShaped(L, arguments[i], shapes && i < shapes->size() ? (*shapes)[i] : Shape::Plain);
  // The result pointer also decides how many values Lua keeps: with null, whatever the function
  // returns is discarded.
  if (!state->PCall(static_cast<int>(arguments.size()), result ? 1 : 0, context)) return false;
  if (result) {
    // A result that cannot be converted, such as a coroutine, is logged and replaced by null. The
    // function did run, so the call still counts as successful.
    try {
      *result = ToValueAt(L, -1, 0);
    } catch (const ValueError& error) {
      Debug::LogError(std::string(context) + ": the result has no native form: " + error.what());
      *result = Value();
    }
  }
  lua_settop(L, top);
  return true;
}
}  // namespace

// Pushes the table through which scripts reach a type's static side, built once per state and kept
// by the address of its TypeInfo. Fixed entries lie in the table itself; static properties go
// through its metatable, so each access reads or writes the native value.
void LuaBridge::PushType(lua_State* L, const TypeInfo& type) {
  lua_rawgetp(L, LUA_REGISTRYINDEX, &kTypeTables);
  if (lua_rawgetp(L, -1, &type) != LUA_TNIL) {
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  TypeBinding& b = BindingOf(type);
  lua_newtable(L);  // the type table: static methods, new, enumerations, the name
  lua_pushstring(L, type.name.c_str());
  lua_setfield(L, -2, "__typename");
  lua_newtable(L);  // static properties, for the metatable
  // The stack holds the type table with the property table above it. Methods are stored at -3, in
  // the type table, and properties at -2, in the property table.
  for (Member* m : b.statics) {
    lua_pushlightuserdata(L, m);
    if (m->kind == Member::Kind::Method) {
      lua_pushcclosure(L, &CallStatic, 1);
      lua_setfield(L, -3, m->name.c_str());
    } else {
      lua_setfield(L, -2, m->name.c_str());
    }
  }
  if (b.constructor) {
    lua_pushlightuserdata(L, b.constructor);
    lua_pushcclosure(L, &CallConstructor, 1);
    lua_setfield(L, -3, "new");
  }
  // Walks from the type to its root and fills just free names, so the nearest enumeration wins and
  // a static method of the same name is kept.
  for (const TypeInfo* t = &type; t; t = t->base)
    for (const EnumInfo& e : t->enums) {
      // The type table has no metatable yet, so a free name reads nil. Once TypeIndex is attached,
      // the same lookup would raise an error.
      if (lua_getfield(L, -2, e.name.c_str()) == LUA_TNIL) {
        lua_pop(L, 1);
        PushEnum(L, e);
        lua_setfield(L, -3, e.name.c_str());
      } else {
        lua_pop(L, 1);
      }
    }
  lua_createtable(L, 0, 4);  // its metatable
  lua_pushboolean(L, 1);
  // Set under a raw address key, which a script cannot write as an ordinary field. TableToValue
  // looks for it to turn a type table passed as an argument into the type's name.
  lua_rawsetp(L, -2, &kTypeTableMark);
  lua_pushfstring(L, "sandtray.%s", type.name.c_str());
  lua_setfield(L, -2, "__name");
  lua_pushvalue(L, -2);
  lua_pushlightuserdata(L, &b);
  lua_pushcclosure(L, &TypeIndex, 2);
  lua_setfield(L, -2, "__index");
  // Moves the property table above the metatable, so that it is consumed as upvalue 1 of
  // TypeNewIndex; TypeIndex received its copy before.
  lua_insert(L, -2);
  lua_pushlightuserdata(L, &b);
  lua_pushcclosure(L, &TypeNewIndex, 2);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_rawsetp(L, -3, &type);
  lua_remove(L, -2);
}

}  // namespace sandtray
