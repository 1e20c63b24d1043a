/*
 * Resolves the ordered service names to registered types, then finishes each type, refresh before
 * creation, before moving to the next.
 */
#include "module/launch/Main.h"

#include "module/launch/AppInitManager.h"
#include "module/ui/UIManager.h"
#include "platform/runtime/Debug.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/TypeRegistry.h"

namespace sandtray {

SANDTRAY_REGISTER(Main) {}

std::vector<const TypeInfo*> Main::Services() {
  std::vector<const TypeInfo*> services;
  for (const char* name : kServiceOrder)
    if (const TypeInfo* type = TypeRegistry::Find(name); type != nullptr && type->is_service()) services.push_back(type);
  return services;
}

namespace {

// The component T on the surviving scene object named after T, when there is one.
template <class T>
T* Surviving() {
  // The lookup uses the type's exact name, so a renamed object counts as absent.
  GameObject* object = GameObject::Find(T::StaticTypeName());
  return object ? object->GetComponent<T>() : nullptr;
}

}  // namespace

void Main::Awake() {
  for (const TypeInfo* type : Services()) {
    // UIManager is fifteenth in kServiceOrder, so its refresh follows the create calls of the
    // registered services before it.
    if (type == &UIManager::StaticType()) {
      if (UIManager* ui = Surviving<UIManager>()) ui->RefreshUI();
    } else if (type == &AppInitManager::StaticType()) {
      if (AppInitManager* init = Surviving<AppInitManager>()) init->RefreshUI();
    }
    // Creating after the refresh keeps a service first made here from being refreshed in the same
    // pass.
    type->create_service();
    Debug::Log(type->name + " CreateInstance");
  }
}

}  // namespace sandtray
