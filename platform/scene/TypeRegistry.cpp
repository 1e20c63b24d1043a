#include "platform/scene/TypeRegistry.h"

#include <map>

#include "platform/scene/Object.h"

namespace sandtray {
namespace {

std::map<std::string, TypeInfo*, std::less<>>& Types() {
  static std::map<std::string, TypeInfo*, std::less<>> types;
  return types;
}

}  // namespace

bool TypeInfo::IsA(const TypeInfo& other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == &other) return true;
  return false;
}

std::vector<const FieldInfo*> TypeInfo::AllFields() const {
  std::vector<const TypeInfo*> chain;
  for (const TypeInfo* t = this; t; t = t->base) chain.push_back(t);
  std::vector<const FieldInfo*> out;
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

void TypeRegistry::Register(TypeInfo& type) { Types()[type.name] = &type; }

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
