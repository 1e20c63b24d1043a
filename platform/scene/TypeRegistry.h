#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <rapidjson/document.h>

#include "platform/scene/Value.h"

namespace sandtray {

class Object;
class FieldReadContext;

// Maps each object of a copied tree to its copy (Instantiate). Objects outside the tree map to
// themselves.
using ObjectRemap = std::function<Object*(Object*)>;

struct TypeInfo;

// Reading, writing and calling members through Value: a value that does not fit, a call with the
// wrong number of arguments, a member called on a null, destroyed or unrelated object, a write
// to a read-only member, all throw std::invalid_argument whose text starts with
// "Type.member: " and says what was expected. What the member itself throws passes through.

// One serialised field of a registered type.
struct FieldInfo {
  std::string name;
  std::string kind;  // readable name of the C++ type, for messages
  const TypeInfo* owner = nullptr;
  // Reads the field from a scene or prefab document. Object and asset references are resolved
  // through the context (object references once the whole document is built).
  std::function<void(Object& target, const rapidjson::Value& value, FieldReadContext& context)> read;
  // Copies the field from `source` to `target` (same type), remapping object references.
  std::function<void(Object& target, const Object& source, const ObjectRemap& remap)> copy;
  // The field as a Value; both empty for a field type without a Value form.
  std::function<Value(const Object& target)> get;
  std::function<void(Object& target, const Value& value)> set;

  Value Get(const Object* target) const;
  void Set(Object* target, const Value& value) const;
};

// A property: a getter and, unless read-only, a setter, on an instance or (is_static) on the
// type. Properties are the members scripts read and write; they are not read from documents.
struct PropertyInfo {
  std::string name;
  std::string kind;  // the value's type, for messages
  const TypeInfo* owner = nullptr;
  bool is_static = false;
  std::function<Value(Object* target)> get;
  std::function<void(Object* target, const Value& value)> set;  // empty: read-only

  bool read_only() const { return !set; }
  // `target` is ignored for a static property.
  Value Get(Object* target) const;
  void Set(Object* target, const Value& value) const;
};

// A method (or, is_static, a function of the type; or a constructor) with typed parameters and a
// result; a method without a result returns null.
struct MethodInfo {
  std::string name;
  std::vector<std::string> parameters;  // each parameter's type, for messages
  std::string result;                   // "nothing" for none
  const TypeInfo* owner = nullptr;
  bool is_static = false;
  std::function<Value(Object* target, std::span<const Value> arguments)> invoke;

  // `target` is ignored for a static method.
  Value Invoke(Object* target, std::span<const Value> arguments) const;
};

// An enumeration: names and their integer values, in declaration order.
struct EnumInfo {
  std::string name;
  std::vector<std::pair<std::string, std::int64_t>> values;

  std::optional<std::int64_t> ValueOf(std::string_view value_name) const;
  // Null when no name has that value.
  const std::string* NameOf(std::int64_t value) const;
};

// An event of an instance: a listener (a function value) is added and gets a token to remove it
// with. The listener is called with the event's arguments as values.
struct EventInfo {
  std::string name;
  std::vector<std::string> parameters;
  const TypeInfo* owner = nullptr;
  std::function<std::int64_t(Object& target, ValueFunction listener)> add;
  std::function<void(Object& target, std::int64_t token)> remove;

  std::int64_t Add(Object* target, ValueFunction listener) const;
  void Remove(Object* target, std::int64_t token) const;
};

// A named operation that SendMessage and the host channel can call. The argument is empty or
// holds a std::string, int, float, double or bool.
using MessageHandler = std::function<void(Object& target, const std::any& argument)>;

// What the registry knows of one engine type: name, base, factory, fields and messages, and the
// members scripts use: properties, methods, static members, constructors, enumerations and
// events. A type with only static members (Time, Debug) has no base and no factory.
struct TypeInfo {
  std::string name;
  const TypeInfo* base = nullptr;
  // Makes a default instance; empty for abstract types. Components are made unowned (their
  // GameObject adopts them); other objects are adopted by the object table by the caller.
  std::function<std::unique_ptr<Object>()> factory;
  bool is_component = false;
  // Per-frame hooks the type overrides; the frame loop calls only those (kHook* bits).
  unsigned frame_hooks = 0;
  static constexpr unsigned kHookUpdate = 1, kHookFixedUpdate = 2, kHookLateUpdate = 4;
  // For a process-wide service type: makes the one instance unless it exists (idempotent).
  // Filled by the base the service is built directly on (see TypeBuilder); empty for every
  // other type, so it also tells a service type from the rest.
  std::function<void()> create_service;
  bool is_service() const { return static_cast<bool>(create_service); }
  std::vector<FieldInfo> fields;                 // own fields only; see AllFields
  std::map<std::string, MessageHandler, std::less<>> messages;  // own messages only
  // Own members only; the Find functions below look through the bases.
  std::vector<PropertyInfo> properties;
  std::vector<MethodInfo> methods;
  std::vector<MethodInfo> constructors;  // told apart by their number of parameters
  std::vector<EnumInfo> enums;
  std::vector<EventInfo> events;

  bool IsA(const TypeInfo& other) const;
  // Fields of this type and its bases, base fields first.
  std::vector<const FieldInfo*> AllFields() const;
  const FieldInfo* FindField(std::string_view field_name) const;
  // The handler of this type or the nearest base, or null.
  const MessageHandler* FindMessage(std::string_view message) const;
  const PropertyInfo* FindProperty(std::string_view property_name) const;
  const MethodInfo* FindMethod(std::string_view method_name) const;
  const EventInfo* FindEvent(std::string_view event_name) const;
  const EnumInfo* FindEnum(std::string_view enum_name) const;

  // A member by name: a property first, then a field (a name can be both: the field is what
  // documents set, the property what scripts see, such as Behaviour.enabled). Throws
  // std::invalid_argument when the type has neither.
  Value Get(Object* target, std::string_view member) const;
  void Set(Object* target, std::string_view member, const Value& value) const;
  // Calls a method (instance or static) by name; throws std::invalid_argument when there is none.
  Value Invoke(Object* target, std::string_view method, std::span<const Value> arguments) const;
  // Calls the constructor taking that many arguments; throws std::invalid_argument when none does.
  Value Construct(std::span<const Value> arguments) const;
};

// The process-wide registry of types by name.
class TypeRegistry {
 public:
  static void Register(TypeInfo& type);
  // Null when no type has that name.
  static const TypeInfo* Find(std::string_view name);
  static std::vector<const TypeInfo*> All();
  // Enumerations by name, from every registered type; null when none has that name.
  static const EnumInfo* FindEnum(std::string_view name);
};

}  // namespace sandtray
