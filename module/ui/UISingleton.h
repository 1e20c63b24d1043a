#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeindex>

#include "module/ui/UIBaseInit.h"
#include "platform/runtime/Engine.h"
#include "platform/scene/SceneManager.h"

namespace sandtray {

// Base of screens that exist once: the same rules as SingletonBehaviour, with UIBaseInit as the
// base. T derives from UISingleton<T> and declares itself with SANDTRAY_TYPE(T, UISingleton<T>);
// its registered base is UIBaseInit. The first Instance() or CreateInstance() makes an active root
// object named after T's class name, attaches T (T's Awake runs then), records it and marks the
// object to survive scene loads; at most once per engine run. Requires a running engine
// (std::logic_error otherwise). Main thread only.
template <class T>
class UISingleton : public UIBaseInit {
 public:
  static const TypeInfo& StaticType() { return UIBaseInit::StaticType(); }

  // The screen while it exists; null after its object was destroyed (it is not made again) and
  // while T's own Awake runs.
  static T* Instance() {
    CreateInstance();
    auto found = s_instanceDic.find(std::type_index(typeid(T)));
    return found == s_instanceDic.end() ? nullptr : found->second.get();
  }

  static void CreateInstance() {
    Engine* engine = Engine::TryCurrent();
    if (engine == nullptr)
      throw std::logic_error("UISingleton::CreateInstance: no engine is running for " + ScreenName());
    if (!CanAddInstance()) return;
    GameObject* object = GameObject::Create(ScreenName());
    T* component = object->template AddComponent<T>();
    s_instanceDic[std::type_index(typeid(T))] = Ref<T>(component);
    SceneManager::DontDestroyOnLoad(object);
  }

  // True exactly once per engine run.
  static bool CanAddInstance() {
    ForgetStoppedRun();
    if (IsCreate) return false;
    IsCreate = true;
    if (Engine* engine = Engine::TryCurrent()) {
      auto run = std::make_shared<char>();
      engine->AddShutdownHook([run] {});
      s_engineRun = run;
    }
    return true;
  }

 protected:
  UISingleton() = default;

  static std::string ScreenName() {
    std::string_view name = T::StaticType().name;
    if (auto colon = name.rfind("::"); colon != std::string_view::npos) name.remove_prefix(colon + 2);
    return std::string(name);
  }

  static void ForgetStoppedRun() {
    if (!IsCreate || !s_engineRun.expired()) return;
    s_instanceDic.clear();
    IsCreate = false;
  }

  static inline std::map<std::type_index, Ref<T>> s_instanceDic;
  static inline bool IsCreate = false;

 private:
  static inline std::weak_ptr<char> s_engineRun;
};

}  // namespace sandtray
