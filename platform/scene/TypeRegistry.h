#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>

namespace sandtray {

class Object;
class FieldReadContext;

// Maps each object of a copied tree to its copy (Instantiate). Objects outside the tree map to
// themselves.
using ObjectRemap = std::function<Object*(Object*)>;

// One serialised field of a registered type.
struct FieldInfo {
  std::string name;
  std::string kind;  // readable name of the C++ type, for messages
  // Reads the field from a scene or prefab document. Object and asset references are resolved
  // through the context (object references once the whole document is built).
  std::function<void(Object& target, const rapidjson::Value& value, FieldReadContext& context)> read;
  // Copies the field from `source` to `target` (same type), remapping object references.
  std::function<void(Object& target, const Object& source, const ObjectRemap& remap)> copy;
};

// A named operation that SendMessage and the host channel can call. The argument is empty or
// holds a std::string, int, float, double or bool.
using MessageHandler = std::function<void(Object& target, const std::any& argument)>;

// What the registry knows of one engine type: name, base, factory, fields and messages.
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
  std::vector<FieldInfo> fields;                 // own fields only; see AllFields
  std::map<std::string, MessageHandler, std::less<>> messages;  // own messages only

  bool IsA(const TypeInfo& other) const;
  // Fields of this type and its bases, base fields first.
  std::vector<const FieldInfo*> AllFields() const;
  const FieldInfo* FindField(std::string_view field_name) const;
  // The handler of this type or the nearest base, or null.
  const MessageHandler* FindMessage(std::string_view message) const;
};

// The process-wide registry of types by name.
class TypeRegistry {
 public:
  static void Register(TypeInfo& type);
  // Null when no type has that name.
  static const TypeInfo* Find(std::string_view name);
  static std::vector<const TypeInfo*> All();
};

}  // namespace sandtray
