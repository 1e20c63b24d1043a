#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Component.h"

namespace sandtray {

class Transform;
class RectTransform;
class Scene;

// A scene object: name, tag, layer, active flag, one Transform (or RectTransform) and an ordered
// list of components. Owned by the engine's object table; a child is destroyed with its parent.
class GameObject final : public Object {
  SANDTRAY_TYPE(GameObject, Object)

 public:
  // Use Create; public for the type registry.
  GameObject();

  // A new active root object with a Transform, in the active scene.
  static GameObject* Create(std::string name = "New Game Object");
  // The same with a RectTransform (user-interface objects).
  static GameObject* CreateUI(std::string name = "New Game Object");

  Transform* transform() const { return m_transform; }
  // The RectTransform when the object has one, else null.
  RectTransform* rectTransform() const;

  // Adds a component. On an object active in the hierarchy, Awake and (for an enabled behaviour)
  // OnEnable run before this returns; otherwise on the object's first activation. Adding a
  // RectTransform replaces the Transform, keeping parent, children and local layout.
  template <class T>
  T* AddComponent() {
    return static_cast<T*>(AddComponent(T::StaticType()));
  }
  // Null (with an error logged) for a type that is not a component or cannot be made.
  Component* AddComponent(const TypeInfo& type);
  Component* AddComponent(std::string_view type_name);
  // Takes ownership of a made component (scene loading). `awaken` as AddComponent.
  Component* AttachComponent(std::unique_ptr<Component> component, bool awaken = true);

  template <class T>
  T* GetComponent() const {
    for (auto& c : m_components)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying()) return t;
    return nullptr;
  }
  Component* GetComponent(const TypeInfo& type) const;
  Component* GetComponent(std::string_view type_name) const;
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : m_components)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroying()) out.push_back(t);
    return out;
  }
  // This object first, then its ancestors, nearest first.
  template <class T>
  T* GetComponentInParent(bool include_inactive = false) const;
  // This object first, then its descendants in hierarchy order (depth first).
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const;
  Component* GetComponentInParent(const TypeInfo& type, bool include_inactive = false) const;
  Component* GetComponentInChildren(const TypeInfo& type, bool include_inactive = false) const;
  std::vector<Component*> GetComponentsInChildren(const TypeInfo& type, bool include_inactive = false) const;

  std::size_t componentCount() const { return m_components.size(); }
  Component* componentAt(std::size_t index) const { return m_components[index].get(); }

  bool activeSelf() const { return m_active_self; }
  bool activeInHierarchy() const { return m_active_in_hierarchy; }
  // Activation runs Awake (first time) and OnEnable on the object and its newly active
  // descendants, parents before children; deactivation runs OnDisable and stops routines.
  void SetActive(bool active);

  const std::string& tag() const { return m_tag; }
  void SetTag(std::string tag) { m_tag = std::move(tag); }
  bool CompareTag(std::string_view tag) const { return m_tag == tag; }
  int layer() const { return m_layer; }
  void SetLayer(int layer) { m_layer = layer; }

  // Calls the named message on every component of this object that registered it. With
  // `require_receiver`, logs an error when none did. Returns how many components received it.
  int SendMessage(std::string_view method, const std::any& argument = {}, bool require_receiver = true);

  Scene* scene() const { return m_scene; }

  // Finds an active object by name, or by path when the text contains "/" ("Canvas/Panel",
  // "/Canvas" from a root), in every loaded scene. Null when none.
  static GameObject* Find(std::string_view name_or_path);
  static GameObject* FindWithTag(std::string_view tag);
  static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);

  // Engine side: a new object in no scene, inactive in the hierarchy until it is placed in a
  // scene or under a parent (documents, templates and copies are built this way).
  static GameObject* CreateDetached(std::string name, bool rect);
  void SetSceneInternal(Scene* scene) { m_scene = scene; }
  void UpdateActiveInHierarchy();  // after a parent change

 protected:
  void OnObjectDestroy() override;

 private:
  friend class Transform;
  friend class Component;
  friend class Object;
  void ApplyActivation(bool active);
  void ActivateComponents();
  void DeactivateComponents();
  void ReplaceTransform(std::unique_ptr<Component> rect);
  void RemoveComponent(Component* component);

  std::vector<std::unique_ptr<Component>> m_components;
  Transform* m_transform = nullptr;
  Scene* m_scene = nullptr;
  std::string m_tag = "Untagged";
  int m_layer = 0;
  bool m_active_self = true;
  bool m_active_in_hierarchy = false;
};

}  // namespace sandtray

#include "platform/scene/Transform.h"

namespace sandtray {

template <class T>
T* GameObject::GetComponentInParent(bool include_inactive) const {
  for (Transform* t = m_transform; t; t = t->parent()) {
    GameObject* go = t->gameObject();
    if (!include_inactive && !go->activeInHierarchy()) continue;
    if (auto* c = go->GetComponent<T>()) return c;
  }
  return nullptr;
}

template <class T>
T* GameObject::GetComponentInChildren(bool include_inactive) const {
  if (!include_inactive && !activeInHierarchy()) return nullptr;
  if (auto* c = GetComponent<T>()) return c;
  for (std::size_t i = 0; i < m_transform->childCount(); ++i)
    if (auto* c = m_transform->GetChild(i)->gameObject()->GetComponentInChildren<T>(include_inactive)) return c;
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool include_inactive) const {
  std::vector<T*> out;
  if (!include_inactive && !activeInHierarchy()) return out;
  for (T* c : GetComponents<T>()) out.push_back(c);
  for (std::size_t i = 0; i < m_transform->childCount(); ++i)
    for (T* c : m_transform->GetChild(i)->gameObject()->GetComponentsInChildren<T>(include_inactive))
      out.push_back(c);
  return out;
}

template <class T>
T* Component::GetComponent() const {
  return m_game_object->GetComponent<T>();
}
template <class T>
T* Component::GetComponentInParent(bool include_inactive) const {
  return m_game_object->GetComponentInParent<T>(include_inactive);
}
template <class T>
T* Component::GetComponentInChildren(bool include_inactive) const {
  return m_game_object->GetComponentInChildren<T>(include_inactive);
}

}  // namespace sandtray
