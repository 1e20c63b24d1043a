#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/TypeBuilder.h"

namespace sandtray {

// A per-component cache of component lookups: for a scene object and a component type it keeps
// the component that a lookup found, so that repeated lookups read two maps instead of searching
// the hierarchy again. Base of every screen (UIBaseInit).
//
// A lookup (Get) returns none for an absent or destroyed object. A cached component that has
// been destroyed since is dropped and searched for again. Otherwise the search looks, stopping at
// the first hit: with `self` on the object, with `parent` on the object and its active
// ancestors (nearest first), with `child` on the object and its active descendants (hierarchy
// order). A miss logs "<object> has no Component, <type> is null" at error level each time and
// caches nothing. The cache is keyed by the object the search started from; a cached hit is
// returned without checking it against the flags of a later call. Types are registered types
// (TypeInfo) or, through the templates, any C++ type a component may derive from (interfaces
// such as IUIRefresh included). Main thread only.
class ComponentPool : public Behaviour {
  SANDTRAY_TYPE(ComponentPool, Behaviour)

 public:
  ComponentPool() = default;

  Component* Get(const TypeInfo& type, GameObject* go, bool self, bool parent, bool child);
  template <class T>
  T* Get(GameObject* go, bool self, bool parent, bool child);
  // The same for this component's own object.
  template <class T>
  T* Get(bool self, bool parent, bool child) {
    return Get<T>(gameObject(), self, parent, child);
  }

  // Objects with an inner map (diagnostics and tests).
  std::size_t cachedObjectCount() const { return m_pool.size(); }

 protected:
  // The readable name of T for the miss message: a registered type's name, else the C++ name
  // without its namespace.
  template <class T>
  static std::string TypeNameOf() {
    if constexpr (requires { T::StaticTypeName(); })
      return T::StaticTypeName();
    else
      return DemangledName(typeid(T));
  }
  static std::string DemangledName(const std::type_info& type);
  static void LogMissing(const GameObject& go, const std::string& typeName);
  // A lookup of a kind the cache does not know by type (Lua behaviours through the script host):
  // the component cached for (`go`, `key`) while it lives, else what `search` finds, cached; a
  // miss logs as Get does, naming `typeName`. `key` is any address unique to the kind.
  Component* Lookup(GameObject* go, const void* key, const std::function<Component*(GameObject&)>& search,
                    const std::string& typeName);

 private:
  // Inner maps are keyed by the address of the type's TypeInfo or std::type_info.
  using Inner = std::unordered_map<const void*, Ref<Component>>;
  // The cached component for `key`, or null after dropping a dead entry (creates the inner map).
  Component* Cached(Inner*& inner, GameObject* go, const void* key);

  std::unordered_map<std::int64_t, Inner> m_pool;
};

template <class T>
T* ComponentPool::Get(GameObject* go, bool self, bool parent, bool child) {
  if (!Object::IsAlive(go)) return nullptr;
  Inner* inner = nullptr;
  if (Component* hit = Cached(inner, go, &typeid(T)))
    if (T* typed = dynamic_cast<T*>(hit)) return typed;
  T* found = nullptr;
  if (self) found = go->GetComponent<T>();
  if (!found && parent) found = go->GetComponentInParent<T>();
  if (!found && child) found = go->GetComponentInChildren<T>();
  if (found == nullptr) {
    LogMissing(*go, TypeNameOf<T>());
    return nullptr;
  }
  if (auto* component = dynamic_cast<Component*>(found)) (*inner)[&typeid(T)] = Ref<Component>(component);
  return found;
}

}  // namespace sandtray
