#include "module/core/ComponentPool.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

#include "platform/runtime/Debug.h"

namespace sandtray {

SANDTRAY_REGISTER(ComponentPool) {}

std::string ComponentPool::DemangledName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void ComponentPool::LogMissing(const GameObject& go, const std::string& typeName) {
  Debug::LogError(go.name() + " has no Component, " + typeName + " is null");
}

Component* ComponentPool::Cached(Inner*& inner, GameObject* go, const void* key) {
  inner = &m_pool[go->GetInstanceID()];
  auto found = inner->find(key);
  if (found == inner->end()) return nullptr;
  Component* component = found->second.get();
  if (Object::IsAlive(component)) return component;
  inner->erase(found);
  return nullptr;
}

Component* ComponentPool::Get(const TypeInfo& type, GameObject* go, bool self, bool parent, bool child) {
  if (!Object::IsAlive(go)) return nullptr;
  Inner* inner = nullptr;
  if (Component* hit = Cached(inner, go, &type)) return hit;
  Component* found = nullptr;
  if (self) found = go->GetComponent(type);
  if (!found && parent) found = go->GetComponentInParent(type);
  if (!found && child) found = go->GetComponentInChildren(type);
  if (found == nullptr) {
    LogMissing(*go, type.name);
    return nullptr;
  }
  (*inner)[&type] = Ref<Component>(found);
  return found;
}

}  // namespace sandtray
