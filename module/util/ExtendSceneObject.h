#pragma once

#include <string>

#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"

namespace sandtray {

// Component lookup with creation on a scene object. Main thread only.
class ExtendSceneObject {
 public:
  // The object's first component of type T (or derived), added when it has none. Null, with an
  // error logged, for a null object.
  template <class T>
  static T* GetOrAddComponent(GameObject* gameObject) {
    if (!gameObject) {
      Debug::LogError("ExtendSceneObject.GetOrAddComponent: the object is null");
      return nullptr;
    }
    if (T* existing = gameObject->GetComponent<T>()) return existing;
    return gameObject->AddComponent<T>();
  }

  // The same by registered type. Null, with an error logged, for a null object or a type that
  // cannot be added.
  static Component* GetOrAddComponent(GameObject* gameObject, const TypeInfo& type) {
    if (!gameObject) {
      Debug::LogError("ExtendSceneObject.GetOrAddComponent: the object is null (type " + type.name + ")");
      return nullptr;
    }
    if (Component* existing = gameObject->GetComponent(type)) return existing;
    return gameObject->AddComponent(type);
  }
};

}  // namespace sandtray
