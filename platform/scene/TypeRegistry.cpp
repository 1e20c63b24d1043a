/*
 * Looks up members of registered types by name and runs them with Value arguments, checking each
 * call before the stored std::function sees it. The Find functions of TypeInfo search the type and
 * then its bases, and the member found checks its target and, for a method, the argument count.
 * Writes and method calls then go through Named, which puts the member's name in front of
 * conversion errors. Two process-wide maps hold plain pointers to types and enumerations, so these
 * must stay in place after Register.
 */
#include "platform/scene/TypeRegistry.h"

#include <map>
#include <stdexcept>

#include "platform/scene/Object.h"

namespace sandtray {
namespace {

// A function-local static is built on first use, so Register can run from another file's static
// initialisers whatever their order. std::less<> lets find take a std::string_view without making
// a std::string.
std::map<std::string, TypeInfo*, std::less<>>& Types() {
  static std::map<std::string, TypeInfo*, std::less<>> types;
  return types;
}

std::map<std::string, const EnumInfo*, std::less<>>& Enums() {
  static std::map<std::string, const EnumInfo*, std::less<>> enums;
  return enums;
}

std::string MemberName(const TypeInfo* owner, std::string_view member) {
  return (owner ? owner->name : std::string("?")) + "." + std::string(member);
}

// Checks that an instance member may be used on `target`.
void RequireTarget(const TypeInfo* owner, std::string_view member, const Object* target) {
  if (!Object::IsAlive(target))
    throw std::invalid_argument(MemberName(owner, member) + ": " + (target ? "the object was destroyed" : "no object"));
  if (owner && !target->IsA(*owner))
    throw std::invalid_argument(MemberName(owner, member) + ": called on a " + target->GetType().name + " '" +
                                target->name() + "'");
}

// Runs `call`, prefixing a ValueError's text with the member's name.
template <class Call>
auto Named(const TypeInfo* owner, std::string_view member, Call&& call) {
  // Only ValueError is caught, so other exceptions thrown by the member keep their type. The new
  // exception is a plain std::invalid_argument, which an enclosing Named does not catch, so a
  // nested call keeps one prefix, that of the innermost member.
  try {
    return call();
  } catch (const ValueError& error) {
    throw std::invalid_argument(MemberName(owner, member) + ": " + error.what());
  }
}

// Own members come before those of the bases, so a derived type's member hides a base member of
// the same name. The result points into the vector and is invalidated if that vector grows.
template <class T>
const T* FindIn(const TypeInfo* type, std::vector<T> TypeInfo::*members, std::string_view name) {
  for (const TypeInfo* t = type; t; t = t->base)
    for (auto& m : t->*members)
      if (m.name == name) return &m;
  return nullptr;
}

}  // namespace

Value FieldInfo::Get(const Object* target) const {
  RequireTarget(owner, name, target);
  if (!get) throw std::invalid_argument(MemberName(owner, name) + ": a " + kind + " field has no value form");
  return get(*target);
}

void FieldInfo::Set(Object* target, const Value& value) const {
  RequireTarget(owner, name, target);
  if (!set) throw std::invalid_argument(MemberName(owner, name) + ": a " + kind + " field has no value form");
  Named(owner, name, [&] { set(*target, value); });
}

Value PropertyInfo::Get(Object* target) const {
  if (!is_static) RequireTarget(owner, name, target);
  return get(is_static ? nullptr : target);
}

void PropertyInfo::Set(Object* target, const Value& value) const {
  // Checked before the target, so writing a read-only property reports that even when the target
  // is null.
  if (!set) throw std::invalid_argument(MemberName(owner, name) + ": read-only");
  if (!is_static) RequireTarget(owner, name, target);
  Named(owner, name, [&] { set(is_static ? nullptr : target, value); });
}

Value MethodInfo::Invoke(Object* target, std::span<const Value> arguments) const {
  if (arguments.size() != parameters.size())
    throw std::invalid_argument(MemberName(owner, name) + ": takes " + std::to_string(parameters.size()) +
                                (parameters.size() == 1 ? " argument" : " arguments") + ", given " +
                                std::to_string(arguments.size()));
  if (!is_static) RequireTarget(owner, name, target);
  return Named(owner, name, [&] { return invoke(is_static ? nullptr : target, arguments); });
}

std::optional<std::int64_t> EnumInfo::ValueOf(std::string_view value_name) const {
  for (auto& [n, v] : values)
    if (n == value_name) return v;
  return std::nullopt;
}

const std::string* EnumInfo::NameOf(std::int64_t value) const {
  for (auto& [n, v] : values)
    if (v == value) return &n;
  return nullptr;
}

std::int64_t EventInfo::Add(Object* target, ValueFunction listener) const {
  RequireTarget(owner, name, target);
  if (!listener) throw std::invalid_argument(MemberName(owner, name) + ": expected function, got null");
  return add(*target, std::move(listener));
}

void EventInfo::Remove(Object* target, std::int64_t token) const {
  RequireTarget(owner, name, target);
  remove(*target, token);
}

bool TypeInfo::IsA(const TypeInfo& other) const {
  // Types are compared by address, so each type needs a single TypeInfo object. A type also counts
  // as being itself.
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
  // The chain runs from derived to base, so it is walked backwards: for C derived from B derived
  // from A it holds C, B, A, and the fields come out as A's, B's, C's.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (auto& f : (*it)->fields) out.push_back(&f);
  return out;
}

const FieldInfo* TypeInfo::FindField(std::string_view field_name) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& f : t->fields)
      if (f.name == field_name) return &f;
  return nullptr;
}

const MessageHandler* TypeInfo::FindMessage(std::string_view message) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (auto it = t->messages.find(message); it != t->messages.end()) return &it->second;
  return nullptr;
}

const PropertyInfo* TypeInfo::FindProperty(std::string_view property_name) const {
  return FindIn(this, &TypeInfo::properties, property_name);
}

const MethodInfo* TypeInfo::FindMethod(std::string_view method_name) const {
  return FindIn(this, &TypeInfo::methods, method_name);
}

const EventInfo* TypeInfo::FindEvent(std::string_view event_name) const {
  return FindIn(this, &TypeInfo::events, event_name);
}

const EnumInfo* TypeInfo::FindEnum(std::string_view enum_name) const {
  return FindIn(this, &TypeInfo::enums, enum_name);
}

Value TypeInfo::Get(Object* target, std::string_view member) const {
  if (const PropertyInfo* property = FindProperty(member)) return property->Get(target);
  if (const FieldInfo* field = FindField(member)) return field->Get(target);
  throw std::invalid_argument(name + " has no property or field '" + std::string(member) + "'");
}

void TypeInfo::Set(Object* target, std::string_view member, const Value& value) const {
  // A property found here ends the search: if it is read-only the call throws, even when a field
  // of the same name could be written.
  if (const PropertyInfo* property = FindProperty(member)) return property->Set(target, value);
  if (const FieldInfo* field = FindField(member)) return field->Set(target, value);
  throw std::invalid_argument(name + " has no property or field '" + std::string(member) + "'");
}

Value TypeInfo::Invoke(Object* target, std::string_view method, std::span<const Value> arguments) const {
  if (const MethodInfo* found = FindMethod(method)) return found->Invoke(target, arguments);
  throw std::invalid_argument(name + " has no method '" + std::string(method) + "'");
}

Value TypeInfo::Construct(std::span<const Value> arguments) const {
  // Constructors get a null target, so they must be registered with is_static set or Invoke would
  // reject the call. Of two with the same parameter count, the first is used.
  for (auto& constructor : constructors)
    if (constructor.parameters.size() == arguments.size()) return constructor.Invoke(nullptr, arguments);
  if (constructors.empty()) throw std::invalid_argument(name + " has no constructor");
  // With constructors of 0 and 3 parameters and 2 arguments given, the text ends in "takes 0 or 3
  // arguments, given 2".
  std::string counts;
  for (auto& constructor : constructors)
    counts += (counts.empty() ? "" : " or ") + std::to_string(constructor.parameters.size());
  throw std::invalid_argument(name + ".new: takes " + counts + " arguments, given " + std::to_string(arguments.size()));
}

void TypeRegistry::Register(TypeInfo& type) {
  Types()[type.name] = &type;
  // The map points into type.enums, so that vector must be complete before Register and must not
  // change afterwards. Enumeration names share one namespace across types: a repeated name goes to
  // the type registered last.
  for (const EnumInfo& e : type.enums) Enums()[e.name] = &e;
}

const EnumInfo* TypeRegistry::FindEnum(std::string_view name) {
  auto& enums = Enums();
  auto it = enums.find(name);
  return it == enums.end() ? nullptr : it->second;
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
  auto& types = Types();
  auto it = types.find(name);
  return it == types.end() ? nullptr : it->second;
}

std::vector<const TypeInfo*> TypeRegistry::All() {
  std::vector<const TypeInfo*> out;
  for (auto& [name, type] : Types()) out.push_back(type);
  return out;
}

}  // namespace sandtray
