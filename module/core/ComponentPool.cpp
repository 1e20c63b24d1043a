/*
 * Finds components for a scene object and remembers them by object id and type key. Each lookup
 * refuses a dead object, asks Cached for a living entry, and only then searches and stores the
 * result in the inner map Cached handed back.
 */
#include "module/core/ComponentPool.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "platform/runtime/Debug.h"

namespace sandtray {

// Scripts name the component class by its registered name.
SANDTRAY_REGISTER(ComponentPool) {
  t.Method("Get", [](ComponentPool& self, const std::string& type, GameObject* go, bool self_, bool parent, bool child) {
    const TypeInfo* info = TypeRegistry::Find(type);
    // An unknown name and a registered type that is no component raise the same error.
    if (info == nullptr || !info->is_component)
      throw std::invalid_argument("ComponentPool.Get: no component class is named '" + type + "'");
    return self.Get(*info, go, self_, parent, child);
  });
}

std::string ComponentPool::DemangledName(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates with malloc, hence the free deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // "sandtray::IUIRefresh" becomes "IUIRefresh".
  if (auto colon = name.rfind("::"); colon != std::string::npos) name.erase(0, colon + 2);
  return name;
}

void ComponentPool::LogMissing(const GameObject& go, const std::string& typeName) {
  Debug::LogError(go.name() + " has no Component, " + typeName + " is null");
}

Component* ComponentPool::Cached(Inner*& inner, GameObject* go, const void* key) {
  // Set even on a miss, so the caller can store its result without a second lookup.
  inner = &m_pool[go->GetInstanceID()];
  auto found = inner->find(key);
  if (found == inner->end()) return nullptr;
  Component* component = found->second.get();
  if (Object::IsAlive(component)) return component;
  inner->erase(found);
  return nullptr;
}

Component* ComponentPool::Lookup(GameObject* go, const void* key, const std::function<Component*(GameObject&)>& search,
                                 const std::string& typeName) {
  if (!Object::IsAlive(go)) return nullptr;
  Inner* inner = nullptr;
  if (Component* hit = Cached(inner, go, key)) return hit;
  // `inner` stays valid if the search adds other objects to m_pool, since unordered_map does not
  // move its elements when it grows.
  Component* found = search ? search(*go) : nullptr;
  if (found == nullptr) {
    LogMissing(*go, typeName);
    return nullptr;
  }
  (*inner)[key] = Ref<Component>(found);
  return found;
}

Component* ComponentPool::Get(const TypeInfo& type, GameObject* go, bool self, bool parent, bool child) {
  if (!Object::IsAlive(go)) return nullptr;
  Inner* inner = nullptr;
  // Keyed by the TypeInfo address, whereas the template Get uses typeid, so one component may be
  // cached under both.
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
