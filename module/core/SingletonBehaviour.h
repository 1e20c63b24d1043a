#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>

#include "platform/runtime/Engine.h"
#include "platform/scene/Behaviour.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/SceneManager.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {

// One T per process, as a component of type Base on a scene object of its own that survives
// scene changes: the machinery shared by the component services (SingletonBehaviour) and the
// screens that exist once (UISingleton). T derives from a class built on SingletonComponent<T,
// Base> and its registered base is Base.
//
// T is created by the first Instance() or CreateInstance(), whichever comes first: an active
// root object named after T's class name (without namespace) is made, T is attached to it (T's
// Awake runs during that step), the component is recorded, and the object is marked to survive
// scene loads. Creation happens at most once per engine run; later calls create and report
// nothing.
//
// Main thread only; no locks. Requires a running engine (std::logic_error otherwise, without
// using up the one creation). T goes with the engine's objects when the engine stops; the state
// below belongs to that engine run, so an engine started later in the same process creates T
// anew on first use. While the engine is stopping, nothing is created.
template <class T, class Base>
class SingletonComponent : public Base {
 public:
  // The registered base of T is Base (this template is not registered itself).
  static const TypeInfo& StaticType() { return Base::StaticType(); }

  // Creates T if it was never created, then returns it. Returns the component as long as it
  // exists and null after its object was destroyed (it is not made again). Also null when read
  // from inside T's own Awake: creation has begun but the component is not recorded yet.
  static T* Instance() {
    CreateInstance();
    auto found = s_instanceDic.find(std::type_index(typeid(T)));
    return found == s_instanceDic.end() ? nullptr : found->second.get();
  }

  // Creates T once (see the class comment). Idempotent and silent after the first call.
  static void CreateInstance() {
    Engine* engine = Engine::TryCurrent();
    if (engine == nullptr)
      throw std::logic_error(ServiceName() + "::CreateInstance: no engine is running");
    if (!CanAddInstance()) return;
    GameObject* object = GameObject::Create(ServiceName());
    T* component = object->template AddComponent<T>();
    s_instanceDic[std::type_index(typeid(T))] = Ref<T>(component);
    SceneManager::DontDestroyOnLoad(object);
  }

  // True exactly once per engine run: the first call marks creation as begun.
  static bool CanAddInstance() {
    ForgetStoppedRun();
    if (IsCreate) return false;
    IsCreate = true;
    if (Engine* engine = Engine::TryCurrent()) {
      // The token lives as long as the engine keeps its shutdown hooks, that is until the
      // engine is deleted at the very end of Engine::Stop.
      auto run = std::make_shared<char>();
      engine->AddShutdownHook([run] {});
      s_engineRun = run;
    }
    return true;
  }

 protected:
  SingletonComponent() = default;

  // T's class name without any namespace: the name of T's scene object.
  static std::string ServiceName() {
    std::string_view name = T::StaticType().name;
    if (auto colon = name.rfind("::"); colon != std::string_view::npos) name.remove_prefix(colon + 2);
    return std::string(name);
  }

  // IsCreate for the current engine run.
  static bool IsCreated() {
    ForgetStoppedRun();
    return IsCreate;
  }

  // Drops the state of an engine run that has ended (the token of the run expired).
  static void ForgetStoppedRun() {
    if (!IsCreate || !s_engineRun.expired()) return;
    s_instanceDic.clear();
    IsCreate = false;
  }

  // Holds at most one entry, keyed by T, once creation has finished. A Ref, so that a destroyed
  // T reads as null rather than dangling.
  static inline std::map<std::type_index, Ref<T>> s_instanceDic;
  // Set when creation begins; never cleared within an engine run. It may still hold the value of
  // an engine run that has ended until the next creation call: a service that wants to know
  // whether it exists without creating it (the logger does) reads IsCreated().
  static inline bool IsCreate = false;

 private:
  static inline std::weak_ptr<char> s_engineRun;
};

// Base of component services: T derives directly from SingletonBehaviour<T> and declares itself
// with SANDTRAY_TYPE(T, SingletonBehaviour<T>); its registered base is Behaviour. See
// SingletonComponent for creation and lifetime. The type registry marks such a T as a service,
// so that the bootstrap can create services by name.
template <class T>
class SingletonBehaviour : public SingletonComponent<T, Behaviour> {
 public:
  // Marks T, built directly on this base, as a service in the type registry: its TypeInfo's
  // create_service is CreateInstance. Run by TypeBuilder when T's type is built.
  static void DescribeDirectSubtype(TypeInfo& info, std::type_identity<T>) {
    info.create_service = [] { SingletonBehaviour::CreateInstance(); };
  }

 protected:
  SingletonBehaviour() = default;
};

}  // namespace sandtray
