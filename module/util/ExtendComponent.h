#pragma once

#include "module/util/ExtendSceneObject.h"

namespace sandtray {

// Component lookup with creation on the object a component belongs to. Main thread only.
class ExtendComponent {
 public:
  // ExtendSceneObject::GetOrAddComponent on `component`'s object. Null, with an error logged,
  // for a null component.
  template <class T>
  static T* GetOrAddComponent(Component* component) {
    if (!component) {
      Debug::LogError("ExtendComponent.GetOrAddComponent: the component is null");
      return nullptr;
    }
    return ExtendSceneObject::GetOrAddComponent<T>(component->gameObject());
  }

  static Component* GetOrAddComponent(Component* component, const TypeInfo& type) {
    if (!component) {
      Debug::LogError("ExtendComponent.GetOrAddComponent: the component is null (type " + type.name + ")");
      return nullptr;
    }
    return ExtendSceneObject::GetOrAddComponent(component->gameObject(), type);
  }
};

}  // namespace sandtray
