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

// Base of component services: one T per process, living as a component on a scene object of its
// own that survives scene changes. T derives directly from SingletonBehaviour<T> and declares
// itself with SANDTRAY_TYPE(T, SingletonBehaviour<T>); its registered base is Behaviour.
//
// The service is created by the first Instance() or CreateInstance(), whichever comes first:
// an active root object named after T's class name (without namespace) is made, T is attached
// to it (T's Awake runs during that step), the component is recorded, and the object is marked
// to survive scene loads. Creation happens at most once per engine run; later calls create and
// report nothing.
//
// Main thread only; no locks. Requires a running engine (std::logic_error otherwise, without
// using up the one creation). The service goes with the engine's objects when the engine stops;
// the state below belongs to that engine run, so an engine started later in the same process
// creates the service anew on first use. While the engine is stopping, nothing is created.
template <class T>
class SingletonBehaviour : public Behaviour {
 public:
  // The registered base of every service is Behaviour (this template is not registered itself).
  static const TypeInfo& StaticType() { return Behaviour::StaticType(); }

  // Creates the service if it was never created, then returns it. Returns the component as long
  // as it exists and null after its object was destroyed (it is not made again). Also null when
  // read from inside T's own Awake: creation has begun but the component is not recorded yet.
  static T* Instance() {
    CreateInstance();
    auto found = s_instanceDic.find(std::type_index(typeid(T)));
    return found == s_instanceDic.end() ? nullptr : found->second.get();
  }

  // Creates the service once (see the class comment). Idempotent and silent after the first call.
  static void CreateInstance() {
    Engine* engine = Engine::TryCurrent();
    if (engine == nullptr)
      throw std::logic_error("SingletonBehaviour::CreateInstance: no engine is running for " + ServiceName());
    if (!CanAddInstance()) return;
    GameObject* object = GameObject::Create(ServiceName());
    T* component = object->template AddComponent<T>();
    s_instanceDic[std::type_index(typeid(T))] = Ref<T>(component);
    SceneManager::DontDestroyOnLoad(object);
  }

  // Marks T, built directly on this base, as a service in the type registry: its TypeInfo's
  // create_service is CreateInstance, so that the bootstrap can create services by name. Run by
  // TypeBuilder when T's type is built.
  static void DescribeDirectSubtype(TypeInfo& info, std::type_identity<T>) {
    info.create_service = [] { CreateInstance(); };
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
  SingletonBehaviour() = default;

  // T's class name without any namespace: the name of the service's scene object.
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
  // service reads as null rather than dangling.
  static inline std::map<std::type_index, Ref<T>> s_instanceDic;
  // Set when creation begins; never cleared within an engine run. It may still hold the value of
  // an engine run that has ended until the next creation call: a service that wants to know
  // whether it exists without creating it (the logger does) reads IsCreated().
  static inline bool IsCreate = false;

 private:
  static inline std::weak_ptr<char> s_engineRun;
};

}  // namespace sandtray
